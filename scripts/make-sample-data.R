# Writes the sample data files of share/data/sikvo/ in sikvo's native XML format
# from R's datasets package. Run from the top of the tree:
#   Rscript scripts/make-sample-data.R
# Values are written with 17 significant digits, so they read back exactly.

esc <- function(s) {
  s <- gsub("&", "&amp;", s, fixed = TRUE)
  s <- gsub("<", "&lt;", s, fixed = TRUE)
  s <- gsub(">", "&gt;", s, fixed = TRUE)
  gsub("\"", "&quot;", s, fixed = TRUE)
}

num <- function(x) ifelse(is.na(x), "NA", sprintf("%.17g", x))

write_sdx <- function(file, df, structure, pd, sd0, descr, labels = NULL,
                      varlabels = NULL, markers = NULL) {
  n <- nrow(df)
  con <- file(file, "w", encoding = "UTF-8")
  on.exit(close(con))
  w <- function(...) cat(..., "\n", sep = "", file = con)
  w("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
  w("<sikvo-data version=\"1\" structure=\"", structure, "\" frequency=\"", pd,
    "\" sd0=\"", sd0, "\" n=\"", n, "\" markers=\"", if (is.null(markers)) 0 else 1, "\">")
  w("<description>", esc(descr), "</description>")
  w("<variables count=\"", ncol(df), "\">")
  for (j in seq_along(df)) {
    lab <- if (!is.null(varlabels)) varlabels[j] else ""
    w("<variable name=\"", names(df)[j], "\"",
      if (nzchar(lab)) paste0(" label=\"", esc(lab), "\"") else "", "/>")
  }
  w("</variables>")
  w("<observations count=\"", n, "\" labels=\"", if (is.null(markers)) "false" else "true",
    "\" values=\"text\">")
  for (t in seq_len(n)) {
    vals <- paste(vapply(df[t, ], num, ""), collapse = " ")
    if (is.null(markers)) {
      w("<obs>", vals, "</obs>")
    } else {
      w("<obs label=\"", esc(substr(markers[t], 1, 15)), "\">", vals, "</obs>")
    }
  }
  w("</observations>")
  w("</sikvo-data>")
}

# Cross-section with observation markers: Motor Trend road tests, 1974.
write_sdx("share/data/sikvo/mtcars.sdx", mtcars, "cross-section", 1, "1",
          "Fuel consumption and ten aspects of design and performance of 32 cars, from the 1974 Motor Trend US magazine (R datasets: mtcars).",
          varlabels = c("Miles per US gallon", "Number of cylinders", "Displacement (cu. in.)",
                        "Gross horsepower", "Rear axle ratio", "Weight (1000 lbs)",
                        "Quarter-mile time (s)", "Engine (0 = V-shaped, 1 = straight)",
                        "Transmission (0 = automatic, 1 = manual)", "Number of forward gears",
                        "Number of carburetors"),
          markers = rownames(mtcars))

# Annual time series: Longley's macroeconomic data, 1947-1962.
lg <- longley
names(lg) <- c("gnp_defl", "gnp", "unemployed", "armed_forces", "population", "year", "employed")
write_sdx("share/data/sikvo/longley.sdx", lg[, names(lg) != "year"], "time-series", 1, "1947",
          "Longley's macroeconomic data, 1947-1962, a classic test of regression accuracy (R datasets: longley).",
          varlabels = c("GNP implicit price deflator (1954 = 100)", "Gross national product",
                        "Number unemployed", "Number in the armed forces",
                        "Non-institutionalized population aged 14 and over", "Number employed"))

# Quarterly time series: UK gas consumption, 1960:1-1986:4.
write_sdx("share/data/sikvo/ukgas.sdx", data.frame(gas = as.numeric(UKgas)), "time-series", 4, "1960.1",
          "Quarterly UK gas consumption, 1960:1 to 1986:4, in millions of therms (R datasets: UKgas).",
          varlabels = "Gas consumption (millions of therms)")

# Monthly time series: international airline passengers, 1949:01-1960:12.
write_sdx("share/data/sikvo/airpass.sdx", data.frame(passengers = as.numeric(AirPassengers)),
          "time-series", 12, "1949.01",
          "Monthly totals of international airline passengers, 1949 to 1960, in thousands (R datasets: AirPassengers).",
          varlabels = "Airline passengers (thousands)")

# Balanced panel: growth of five orange trees, seven measurements each.
or <- Orange
or$tree <- as.integer(as.character(or$Tree))
or <- or[order(or$tree, or$age), c("tree", "age", "circumference")]
write_sdx("share/data/sikvo/orange.sdx", or, "stacked-time-series", 7, "1.1",
          "Growth of five orange trees: trunk circumference at seven ages (R datasets: Orange).",
          varlabels = c("Tree number", "Age (days since 1968-12-31)", "Trunk circumference (mm)"))

# Monthly time series: UK road casualties before and after the 1983
# seat-belt law, 1969:01-1984:12.
sb <- as.data.frame(unclass(Seatbelts))
names(sb) <- c("drivers_killed", "drivers", "front", "rear", "kms", "petrol_price", "van_killed", "law")
write_sdx("share/data/sikvo/seatbelts.sdx", sb, "time-series", 12, "1969.01",
          "Monthly UK road casualties, 1969 to 1984; seat belts became compulsory for front-seat passengers on 31 January 1983 (R datasets: Seatbelts).",
          varlabels = c("Car drivers killed", "Car drivers killed or seriously injured",
                        "Front-seat passengers killed or seriously injured",
                        "Rear-seat passengers killed or seriously injured", "Distance driven",
                        "Petrol price", "Van drivers killed", "Seat-belt law in force (1 = yes)"))

# Cross-section with observation markers: Swiss provinces, about 1888.
sw <- swiss
names(sw) <- c("fertility", "agriculture", "examination", "education", "catholic", "infant_mortality")
write_sdx("share/data/sikvo/swiss.sdx", sw, "cross-section", 1, "1",
          "Fertility and socio-economic indicators of 47 French-speaking Swiss provinces, about 1888 (R datasets: swiss).",
          varlabels = c("Standardized fertility measure", "Men in agriculture (%)",
                        "Draftees with the highest examination mark (%)",
                        "Draftees educated beyond primary school (%)", "Catholics (%)",
                        "Live births living less than a year (%)"),
          markers = rownames(swiss))

# Quarterly time series: Freeny's revenue data, 1962:2-1971:4.
fr <- freeny
names(fr) <- c("revenue", "lag_revenue", "price_index", "income_level", "market_potential")
write_sdx("share/data/sikvo/freeny.sdx", fr, "time-series", 4, "1962.2",
          "Freeny's quarterly revenue data with four explanatory series, 1962:2 to 1971:4 (R datasets: freeny).",
          varlabels = c("Revenue (log)", "Revenue lagged one quarter (log)", "Price index (log)",
                        "Income level (log)", "Market potential (log)"))

# Annual time series: flow of the Nile at Aswan, 1871-1970.
write_sdx("share/data/sikvo/nile.sdx", data.frame(flow = as.numeric(Nile)), "time-series", 1, "1871",
          "Annual flow of the river Nile at Aswan, 1871 to 1970, in 100 million cubic metres (R datasets: Nile).",
          varlabels = "Annual flow (10^8 cubic metres)")
