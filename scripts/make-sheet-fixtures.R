# Writes the .xlsx workbooks the spreadsheet import tests read (openxlsx).
# Run from the top of the tree: Rscript scripts/make-sheet-fixtures.R
library(openxlsx)
out <- "tests/fixtures/sheets"

# Quarterly data with text dates and a gap, a second sheet placed away
# from the corner under a title, and a third sheet with dates and text.
wb <- createWorkbook()
addWorksheet(wb, "Quarterly")
q <- data.frame(obs = c("1990Q1", "1990Q2", "1990Q3", "1990Q4", "1991Q1"),
                gdp = c(100.5, 101.25, NA, 103, 104.125),
                "rate %" = c(1.5, 1.75, 2, 2.25, 2.5),
                check.names = FALSE)
writeData(wb, "Quarterly", q, keepNA = FALSE)
addWorksheet(wb, "Offset")
writeData(wb, "Offset", "Survey of households", startCol = 1, startRow = 1)
writeData(wb, "Offset", data.frame(id = c("a", "b", "c"), income = c(10, 20, 30),
                                   size = c(1L, 4L, 2L)),
          startCol = 2, startRow = 3)
addWorksheet(wb, "Daily")
d <- data.frame(date = as.Date(c("2021-03-01", "2021-03-02", "2021-03-03", "2021-03-04")),
                price = c(10.5, 11, NA, 12.25),
                region = c("north", "south", "north", "east"))
writeData(wb, "Daily", d, keepNA = TRUE, na.string = "NA")
saveWorkbook(wb, file.path(out, "workbook.xlsx"), overwrite = TRUE)
