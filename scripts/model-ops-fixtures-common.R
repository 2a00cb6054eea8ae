# What the fixture scripts of operations on models share: the number
# format of the results files and the cross-section of limdep.txt with the
# series the model operation tests make from it. Sourced from the top of
# the tree by make-model-ops-fixtures.R and make-restricted-ml-fixtures.R.
dir <- "tests/fixtures/models"
fmt <- function(x) formatC(x, digits = 17, format = "g")
kv <- function(key, x) paste(key, paste(fmt(x), collapse = " "))
res <- character(0)
add <- function(...) res <<- c(res, ...)

d <- read.table(file.path(dir, "limdep.txt"), header = TRUE)
d[d == -999] <- NA
d$yo <- as.numeric(d$yt > 0) + as.numeric(d$yt > 1)
d$yc <- round(2 * d$yt)
