# SPSS and SAS transport files holding dates as their programs keep them
# (SPSS: seconds since 1582-10-14; SAS: days since 1960-01-01), written by
# haven: a daily file whose dates give the calendar, and a cross-section
# whose dates must stay readable. Also a SAS library of two members (two
# files of haven's, the second's member appended to the first).
# Run from the top of the tree: Rscript scripts/make-date-fixtures.R
suppressMessages(library(haven))
out <- "tests/fixtures/import"
daily <- data.frame(day = as.Date("2024-02-27") + 0:4, y = c(1.5, 2.5, 3.5, 4.5, 5.5))
write_sav(daily, file.path(out, "daily.sav"))
write_xpt(daily, file.path(out, "daily.xpt"), name = "DAILY", version = 5)
people <- data.frame(id = 1:3, born = as.Date(c("1970-05-17", "1985-12-01", "2001-02-28")),
                     hired = as.Date(c("1999-01-04", NA, "2023-10-16")))
write_sav(people, file.path(out, "born.sav"))
write_xpt(people, file.path(out, "born.xpt"), name = "PEOPLE", version = 5)
# two members: the library header of the first file is 3 records of 80 bytes
a <- readBin(file.path(out, "daily.xpt"), "raw", 1e6)
b <- readBin(file.path(out, "born.xpt"), "raw", 1e6)
writeBin(c(a, b[-(1:240)]), file.path(out, "two_members.xpt"))
