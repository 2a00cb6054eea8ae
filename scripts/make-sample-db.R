# Makes the sample native database share/db/rdatasets.{bin,idx,cb} from
# the data sets of R's "datasets" package and of the MASS package (Debian's
# r-cran-mass): every numeric time series (and
# each column of a multiple one) with its own frequency, the numeric
# columns of the data frames as undated series, and the daily air-quality
# readings as 7-day data. Run from the top of the tree:
#   Rscript scripts/make-sample-db.R
# then scripts/make-sample-db.sh makes the PcGive pair from it.

out <- "share/db/rdatasets"
entries <- list()
used <- character(0)

clean_name <- function(s) {
  s <- tolower(gsub("[^A-Za-z0-9_]", "_", s))
  s <- gsub("_+", "_", s)
  s <- sub("^_", "", s)
  s <- sub("_$", "", s)
  if (!grepl("^[a-z]", s)) s <- paste0("x", s)
  s <- substr(s, 1, 31)
  base <- s
  k <- 1
  while (s %in% used) {
    k <- k + 1
    s <- paste0(substr(base, 1, 28), "_", k)
  }
  used <<- c(used, s)
  s
}

add <- function(name, descrip, letter, first, last, x) {
  x <- as.numeric(x)
  # a series is stored from its first to its last valid value
  ok <- which(!is.na(x))
  if (length(ok) < 3) return(invisible())
  entries[[length(entries) + 1]] <<- list(name = clean_name(name), descrip = descrip,
                                          letter = letter, first = first, last = last, x = x)
}

obs_label <- function(freq, year, period) {
  if (freq == 1) sprintf("%d", year)
  else if (freq == 4) sprintf("%d:%d", year, period)
  else sprintf("%d:%02d", year, period)
}

add_ts <- function(x, name, descrip) {
  f <- frequency(x)
  st <- start(x)
  n <- length(x)
  v <- as.numeric(x)
  lo <- min(which(!is.na(v)))
  hi <- max(which(!is.na(v)))
  v <- v[lo:hi]
  dated <- (f %in% c(1, 4, 12)) && st[1] >= 1000 && st[1] == floor(st[1])
  if (dated) {
    pos0 <- (st[1] * f + (if (length(st) > 1) st[2] else 1) - 1)
    p1 <- pos0 + lo - 1
    p2 <- pos0 + hi - 1
    first <- obs_label(f, p1 %/% f, p1 %% f + 1)
    last <- obs_label(f, p2 %/% f, p2 %% f + 1)
    add(name, descrip, c("1" = "A", "4" = "Q", "12" = "M")[[as.character(f)]], first, last, v)
  } else {
    add(name, descrip, "U", "1", as.character(length(v)), v)
  }
}

sets <- data(package = c("datasets", "MASS"))$results
for (k in order(sets[, "Package"] != "datasets", sets[, "Item"])) {
  pkg <- sets[k, "Package"]
  it <- sub(" .*", "", sets[k, "Item"])
  if (it == "airquality") next
  obj <- tryCatch({
    env <- new.env()
    data(list = it, package = pkg, envir = env)
    get(it, envir = env)
  }, error = function(e) NULL, warning = function(w) NULL)
  title <- if (pkg == "datasets") it else paste0(it, " (MASS)")
  if (is.null(obj)) next
  if (is.ts(obj) && is.null(dim(obj))) {
    if (is.numeric(obj)) add_ts(obj, it, paste("R datasets:", title))
  } else if (is.ts(obj) && is.numeric(obj)) {
    for (j in seq_len(ncol(obj))) {
      add_ts(obj[, j], paste(it, colnames(obj)[j], sep = "_"),
             paste0("R datasets: ", title, ", ", colnames(obj)[j]))
    }
  } else if (is.data.frame(obj)) {
    for (cn in names(obj)) {
      if (is.numeric(obj[[cn]]) && nrow(obj) >= 3) {
        v <- as.numeric(obj[[cn]])
        lo <- min(which(!is.na(v)))
        hi <- max(which(!is.na(v)))
        add(paste(it, cn, sep = "_"), paste0("R datasets: ", title, ", ", cn), "U",
            "1", as.character(hi - lo + 1), v[lo:hi])
      }
    }
  }
}

# the daily air-quality readings, New York, 1 May to 30 September 1973
aq <- get("airquality", envir = asNamespace("datasets"))
for (cn in c("Ozone", "Solar.R", "Wind", "Temp")) {
  add(paste("airquality", cn, sep = "_"), paste0("R datasets: airquality, ", cn, " (daily, New York 1973)"),
      "D", "1973-05-01", "1973-09-30", aq[[cn]])
}

idx <- c("# Series from the R packages datasets and MASS")
bin <- file(paste0(out, ".bin"), "wb")
for (e in entries) {
  v <- e$x
  if (e$letter == "U") e$last <- as.character(length(v))
  idx <- c(idx, paste(e$name, e$descrip, sep = "  "),
           sprintf("%s %s - %s n = %d", e$letter, e$first, e$last, length(v)))
  v[is.na(v)] <- NaN
  writeBin(v, bin, size = 4, endian = "little")
}
close(bin)
writeLines(idx, paste0(out, ".idx"))

letters_used <- table(sapply(entries, function(e) e$letter))
cb <- c("Sample database: series from the datasets package of R",
        "",
        "The series come from the \"datasets\" package that is part of R",
        "(R Core Team, R: A Language and Environment for Statistical Computing),",
        "and from the MASS package (Venables and Ripley, Modern Applied Statistics",
        "with S, 4th ed., Springer 2002; GPL-2 | GPL-3), whose help pages give",
        "each data set's source. Every series is named",
        "after its data set and, for data with several columns, the column.",
        "",
        sprintf("Series: %d in all; by frequency: %s.", length(entries),
                paste(names(letters_used), letters_used, sep = " ", collapse = ", ")),
        "A annual, Q quarterly, M monthly, D daily (7 days a week), U undated.",
        "",
        "Missing values inside a series are stored as missing.")
writeLines(cb, paste0(out, ".cb"))
cat("wrote", length(entries), "series\n")
