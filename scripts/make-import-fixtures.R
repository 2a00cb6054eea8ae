# Writes the small data files of other programs that tests/lib/test_import_*.cpp
# read back, with R's own writers, into tests/fixtures/import/.
# Run: Rscript scripts/make-import-fixtures.R
suppressMessages({ library(haven); library(foreign) })
out <- function(name) file.path("tests", "fixtures", "import", name)

# A cross-section: numbers with missing values, a labelled factor, text,
# variable labels and a data label.
people <- data.frame(
  id = 1:5,
  wage = c(12.5, NA, 7.25, 30.125, 18),
  sex = factor(c("male", "female", "female", "male", "female")),
  city = c("Oslo", "Lima", "", "Ulaanbaatar", "Lima"),
  stringsAsFactors = FALSE)
attr(people$wage, "label") <- "Hourly wage"
attr(people$id, "label") <- "Person"

hp <- people
hp$sex <- as_factor(hp$sex)
hp$wage <- labelled(c(12.5, tagged_na("a"), 7.25, 30.125, tagged_na("z")), label = "Hourly wage")
hp$sex <- labelled(c(1L, 2L, 2L, 1L, 2L), c(male = 1L, female = 2L))
attr(hp, "label") <- "People"
for (v in c(8, 10, 12, 13, 14, 15)) {
  write_dta(hp, out(sprintf("people_v%d.dta", v)), version = v)
}

# foreign's writer: formats 113 and 114, a logical becomes a byte.
fp <- people
fp$city[3] <- "Rome"
fp$sex <- factor(fp$sex)
fp$emp <- c(TRUE, FALSE, NA, TRUE, TRUE)
write.dta(fp, out("people_f8.dta"), version = 8)
write.dta(fp, out("people_f10.dta"), version = 10)

# Dated data: quarterly, monthly and daily Stata dates.
q <- data.frame(when = 120:127, y = c(1.5, 2.25, NA, 4, 5.5, 6, 7.125, 8))
attr(q$when, "format.stata") <- "%tq"
write_dta(q, out("quarterly.dta"), version = 14)
m <- data.frame(when = 360:365, sales = 1:6 / 4)
attr(m$when, "format.stata") <- "%tm"
write_dta(m, out("monthly.dta"), version = 13)
d <- data.frame(when = as.Date("2021-03-01") + 0:4, y = c(10, 11, 12, 13, 14))
write_dta(d, out("daily.dta"), version = 15)
# Dates with a gap are no time series: the dates stay a series.
g <- data.frame(when = c(120L, 121L, 123L), y = c(1, 2, 3))
attr(g$when, "format.stata") <- "%tq"
write_dta(g, out("gap.dta"), version = 14)
# Long strings (strL) of formats 117 and 118: a text of 3000 bytes, one
# repeated, one empty.
big <- paste(rep("0123456789", 300), collapse = "")
sl <- data.frame(note = c(big, "tiny", big, ""), idx = 1:4, stringsAsFactors = FALSE)
write_dta(sl, out("strl_v13.dta"), version = 13)
write_dta(sl, out("strl_v14.dta"), version = 14)

# SPSS: plain, byte-compressed and zlib-compressed.
sp <- people
sp$wage <- labelled_spss(c(12.5, NA, 7.25, 30.125, -9), label = "Hourly wage", na_values = -9)
sp$sex <- labelled(c(1, 2, 2, 1, 2), c(male = 1, female = 2))
sp$longname_for_income <- c(100, 200, 300, 400, 500)
write_sav(sp, out("people_none.sav"), compress = "none")
write_sav(sp, out("people_byte.sav"), compress = "byte")
write_sav(sp, out("people_zsav.sav"), compress = "zsav")
# A string longer than 255 bytes is stored in parts.
ls <- data.frame(txt = c(paste0(strrep("abcdefghij", 30), "END"), "short"), n = c(1, 2),
                 stringsAsFactors = FALSE)
write_sav(ls, out("longstr.sav"), compress = "byte")

# A shapefile of polygons (a square with a hole; two squares) and its dBase
# records; no R writer of shapes is at hand, so the bytes are written here.
shp_polygons <- function(path, shapes) {
  le4 <- function(con, x) writeBin(as.integer(x), con, size = 4, endian = "little")
  le8 <- function(con, x) writeBin(as.double(x), con, size = 8, endian = "little")
  records <- lapply(seq_along(shapes), function(i) {
    rings <- shapes[[i]]
    pts <- do.call(rbind, rings)
    con <- rawConnection(raw(0), "wb")
    le4(con, 5)
    le8(con, c(min(pts[, 1]), min(pts[, 2]), max(pts[, 1]), max(pts[, 2])))
    le4(con, length(rings))
    le4(con, nrow(pts))
    le4(con, cumsum(c(0, sapply(rings, nrow)))[seq_along(rings)])
    le8(con, as.vector(t(pts)))
    content <- rawConnectionValue(con)
    close(con)
    con <- rawConnection(raw(0), "wb")
    writeBin(as.integer(c(i, length(content) / 2)), con, size = 4, endian = "big")
    head <- rawConnectionValue(con)
    close(con)
    c(head, content)
  })
  body <- do.call(c, records)
  con <- file(path, "wb")
  writeBin(as.integer(c(9994, 0, 0, 0, 0, 0, (100 + length(body)) / 2)), con, size = 4, endian = "big")
  le4(con, c(1000, 5))
  le8(con, c(0, 0, 30, 10, 0, 0, 0, 0))
  writeBin(body, con)
  close(con)
}
square <- function(x0, y0, s, clockwise = TRUE) {
  m <- cbind(x0 + c(0, 0, s, s, 0), y0 + c(0, s, s, 0, 0))
  if (clockwise) m else m[5:1, ]
}
shp_polygons(out("regions.shp"), list(
  list(square(0, 0, 10), square(2, 2, 6, clockwise = FALSE)),
  list(square(20, 0, 4), square(26, 0, 4))))
write.dbf(data.frame(name = c("North", "South"), pop = c(10.5, NA), n = c(1L, 2L),
                     ok = c(TRUE, FALSE)), out("regions.dbf"))

# SAS transport, version 5.
xp <- data.frame(id = 1:4, x = c(0.1, -2.5, NA, 1e10), name = c("a", "bb", "ccc", ""),
                 stringsAsFactors = FALSE)
attr(xp$x, "label") <- "Some measure"
write_xpt(xp, out("small.xpt"), version = 5, name = "SMALL")

# Reference values of the IBM floats: the doubles written above.
cat(formatC(xp$x, digits = 17, format = "g"), "\n")
