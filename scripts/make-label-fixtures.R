# Stata and SPSS files whose value labels do not stand on codes 1, 2, ...:
# a 0/1 dummy, a partly labelled score, a scale with a negative code and
# a label that is not ASCII, and a labelled text variable, written by
# haven, with R's mean of each numeric variable beside them.
# Run from the top of the tree: Rscript scripts/make-label-fixtures.R
suppressMessages(library(haven))
out <- "tests/fixtures/import"
d <- data.frame(id = 1:6)
d$union <- labelled(c(0, 1, 1, 0, 0, 0), c(no = 0, yes = 1))
d$score <- labelled(c(1, 2, 3, 9, 2, 3), c(low = 1, high = 3))
d$kind <- labelled(c("a", "b", "a", "b", "a", "a"), c(Alpha = "a", Beta = "b"))
d$opinion <- labelled(c(-1, 1, 2, 2, NA, 1), c("no answer" = -1, "bien" = 1, "très bien" = 2))
write_dta(d, file.path(out, "labels.dta"), version = 14)
write_sav(d, file.path(out, "labels.sav"))
writeLines(sprintf("%.17g", c(mean(unclass(d$union)), mean(unclass(d$score)))),
           file.path(out, "labels-means.txt"))
