// The DB.NOMICS data window: list, plot, or add the series it keeps.
#ifndef DBNOMICS_DATA_H
#define DBNOMICS_DATA_H

#include "sikvo/libsikvo.h"
#include "winstack.h"

// Fills the empty dataset with the bundle's series (series 1); 0, 2 when
// the bundle lacks its observations, 11 when the file between cannot be
// written, or the importer's error.
int prep_dbnomics_series(const sikvo_bundle *b, dataset_record *dset);
// Lists (plot 0) or plots (1) the window's series; 0 or the error shown.
int show_dbnomics_data(windata_t *vwin, int plot);
// "Add to dataset...": asks the name and adds the series (or makes it the
// dataset when none is open), recording the "data" line.
int add_dbnomics_data(windata_t *vwin);

#endif
