# Writes Grunfeld's data (ten firms over twenty years, from plm) to
# tests/fixtures/models/grunfeld.txt and the reference numbers of the
# panel tests of autocorrelation and cross-sectional dependence to
# paneltest-results.txt. Run from the top of the tree:
#   Rscript scripts/make-paneltest-fixtures.R
suppressMessages(library(plm))
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))

data("Grunfeld", package = "plm")
g <- Grunfeld[, c("firm", "year", "inv", "value", "capital")]
writeLines(c(paste(names(g), collapse = " "),
             apply(g, 1, function(r) paste(fmt(r), collapse = " "))),
           file.path(out, "grunfeld.txt"))

# The unbalanced variant leaves out rows at the ends of some units (the
# tests mark them missing): firm 2 before 1938, firm 5 after 1950, firm 9
# in 1935.
drop <- (g$firm == 2 & g$year < 1938) | (g$firm == 5 & g$year > 1950) |
        (g$firm == 9 & g$year == 1935)

res <- character(0)
for (tag in c("bal", "unbal")) {
  d <- if (tag == "bal") g else g[!drop, ]
  p <- pdata.frame(d, index = c("firm", "year"))
  f <- inv ~ value + capital
  fe <- plm(f, p, model = "within")
  pool <- plm(f, p, model = "pooling")
  w <- pwartest(fe)
  res <- c(res, kv(paste0(tag, ".wooldridge"), c(w$statistic, w$parameter, w$p.value)))
  for (m in list(list("fe", fe), list("pooled", pool))) {
    cd <- pcdtest(m[[2]], test = "cd")
    ar <- pcdtest(m[[2]], test = "absrho")
    res <- c(res, kv(paste0(tag, ".", m[[1]], ".cd"), c(cd$statistic, cd$p.value, ar$statistic)))
  }
}
writeLines(res, file.path(out, "paneltest-results.txt"))
