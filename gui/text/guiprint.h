// Writers of typeset and delimited output: TeX, RTF, CSV and the clipboard.
//
// The table writers print an object afresh into a print object whose
// format (FORMAT_TEX or FORMAT_RTF) is already set; for any other format
// they write nothing. TeX comes as a fragment for a document that the
// preamble of the core (sikvo_tex_preamble) opens; RTF as a whole document.
// Names and observation labels are escaped for the format.
#ifndef GUIPRINT_H
#define GUIPRINT_H

#include <string>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

// ---- cells shared by the table writers ----

// The text s with RTF's special characters (backslash, braces) escaped,
// or with TeX's.
std::string rtf_escape(const char *s);
std::string tex_escaped(const char *s);
// The label of observation t (a date or a marker).
std::string obs_label_string(const dataset_record *dset, int t);
// A value as an integer/fraction pair of r@{.}l columns at the current
// digits, then " & " or, ending the row, "\\"; "undefined" when missing.
void printf_tex(double x, PRN *prn, int last);
// An RTF cell at the current significant digits; last ends the row.
void printf_rtf(double x, PRN *prn, int last);
// A value with four decimals as a TeX or RTF cell.
void tex_outxx(double x, PRN *prn);
void rtf_outxx(double x, PRN *prn);
// A TeX cell at decimals decimals (PMAX_NOT_AVAILABLE: %g), then " & ".
void tex_print_x(double x, int decimals, PRN *prn);
// A forecast value as an r@{.}l pair into buf (64 bytes).
char *texprint_fcast_x(double x, int decimals, char *buf);
// The first cell of an RTF row: the observation's marker or date.
void rtf_print_obs_marker(int t, const dataset_record *dset, PRN *prn);

// ---- statistics tables ----

void special_print_summary(const Summary *summ, const dataset_record *dset, PRN *prn);
void special_print_vmatrix(const VMatrix *vmat, const dataset_record *dset, PRN *prn);
void special_print_confints(const CoeffIntervals *cf, PRN *prn);

// ---- fitted values, forecasts and plain-text model output ----

void special_print_fit_resid(const FITRESID *fr, const dataset_record *dset, PRN *prn);
// Also delimited text (FORMAT_CSV), written by the core.
void special_print_forecast(const FITRESID *fr, const dataset_record *dset, PRN *prn);
// The TeX table of forecast evaluation statistics; OPT_T: Theil's U2.
void texprint_fcast_stats(const FITRESID *fr, sikvo_opt opt, PRN *prn);
int text_equation_ok(const MODEL *pmod);
// The model as an equation with standard errors (OPT_T: t-ratios) below
// the coefficients.
int text_print_equation(const MODEL *pmod, const dataset_record *dset, sikvo_opt opt,
                        PRN *prn);
// Two series of the dataset and fitted values (indexed by observation)
// over the current sample, trimmed of missing values of the first series.
int text_print_x_y_fitted(int vx, int vy, const double *fitted, const dataset_record *dset,
                          PRN *prn);

// ---- TeX documents ----

// The TeX text of prn as a complete document: viewed (compiled and opened;
// fname NULL gives "window.tex" in the dot directory) or, with saveonly,
// written to fname. 0 or an error code.
int view_or_save_latex(PRN *prn, const char *fname, int saveonly);
int view_latex(PRN *prn);
// With no print object, the graph page is saved as TeX.
int save_latex(PRN *prn, const char *fname);
// The full path of the TeX program named by the settings, "" when it is
// not on the search path.
std::string latex_program_path(void);
// Runs the TeX program of the settings on base.tex (base a path without
// extension) and leaves base.pdf: 0 on success, 1 when the program is not
// found, 2 when the run failed (base.log then holds the log).
int latex_compile(const char *base);

// ---- delimited data and the clipboard (sikvo only) ----

int selected_series_to_clipboard(void);
int csv_to_clipboard(GtkWidget *parent);
int real_series_to_clipboard(const int *list, int fmt);
int matrix_to_clipboard_as_csv(const sikvo_matrix *m, GtkWidget *parent);
int scalars_to_clipboard_as_csv(GtkWidget *parent);
int scalars_to_prn(PRN *prn);
int copy_vars_formatted(struct windata_ *vwin, int fmt, int action);

#endif
