# Writes the reference cluster-robust standard errors of OLS and WLS on the
# small data table (tests/fixtures/models/small.txt), with the clusters
# g = 1 for observations 1-5, 2 for 6-10 and so on, to
# tests/fixtures/models/cluster-results.txt. The variant is Stata's:
# G/(G-1) (n-1)/(n-k) times the sandwich of the per-cluster score sums.
# Run from the top of the tree: Rscript scripts/make-cluster-fixtures.R
library(sandwich)
out <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
d <- read.table(file.path(out, "small.txt"), header = TRUE)
d$g <- (seq_len(nrow(d)) - 1) %/% 5 + 1
m <- lm(y ~ x1 + x2 + x3, data = d)
w <- lm(y ~ x1 + x2 + x3, data = d, weights = wt)
res <- c(kv("ols.CL", sqrt(diag(vcovCL(m, cluster = ~g, type = "HC1")))),
         kv("wls.CL", sqrt(diag(vcovCL(w, cluster = ~g, type = "HC1")))),
         kv("ncluster", length(unique(d$g))))
writeLines(res, file.path(out, "cluster-results.txt"))
