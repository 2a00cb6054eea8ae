// Program entry of sikvo: the command line, start-up in order, the main
// loop and shut-down in order; the pending file; the main window's menus.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include <glib/gi18n.h>
#include <libintl.h>

#include "dbnomics_browse.h"
#include "sikvo.h"
#include "base_utils.h"
#include "callbacks.h"
#include "cmdstack.h"
#include "datafiles.h"
#include "database.h"
#include "dialogs.h"
#include "filelists.h"
#include "fncall.h"
#include "gpt_control.h"
#include "graph_choosers.h"
#include "helpfiles.h"
#include "library.h"
#include "lazymenus.h"
#include "menustate.h"
#include "session.h"
#include "settings.h"
#include "sikvo_ipc.h"
#include "sikvowin32.h"
#include "toolbar.h"
#include "treeutils.h"
#include "calculator.h"
#include "filters.h"
#include "update.h"
#include "datawiz.h"
#include "gui_utils.h"
#include "viewers.h"
#include "winstack.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "textbuf.h"
#include "series_view.h"
#include "ssheet.h"
#include "join-gui.h"
#include "fnsave.h"
#include "console.h"
#include "gui_hooks.h"

// Runs the program from command line to exit and keeps the main window's menus and series list in
// step with the data. sikvo_main parses the options, answers --version and --dump before opening
// the display, may pass the request to a running instance, builds the window, opens the pending
// file and enters the GTK loop; shut_down follows. Files named at start-up or dropped go through
// the pending-file buffer to open_tryfile, which picks an opener by suffix. populate_varlist lays
// the dataset out as rows and remembers them in varlist_filled, so that a small growth is appended
// instead of refilled.
GtkTargetEntry sikvo_drag_targets[] = {
    {(gchar *) "text/uri-list", 0, 0},
    {(gchar *) "db_series_ptr", GTK_TARGET_SAME_APP, 1},
    {(gchar *) "model_ptr", GTK_TARGET_SAME_APP, 2},
    {(gchar *) "text/plain", 0, 3},
};

namespace {

// the pending file, kept with the shared globals
char *const tryfile = get_tryfile();
// Empty until record_sikvo_binary_path has found the program; get_sikvo_binary_path then reports
// null.
std::string binary_path;
// Filled once by sikvo_main. maybe_hand_off and should_ignore_rc read it later, and its option
// strings are freed after shut_down.
sikvo_options options;

// The action table of the main window's menus.
const GtkActionEntry main_entries[] = {
    {"File", NULL, N_("_File"), NULL, NULL, NULL},
    {"OpenDataMenu", NULL, N_("_Open data"), NULL, NULL, NULL},
    {"OpenData", "gtk-open", N_("_User file..."), NULL, NULL, G_CALLBACK(open_data)},
    {"DisplayDataFiles", "gtk-open", N_("_Sample file..."), "", NULL, G_CALLBACK(show_files)},
    {"AppendData", NULL, N_("_Append data..."), NULL, NULL, G_CALLBACK(open_data)},
    {"SaveData", "gtk-save", N_("_Save data"), NULL, NULL, G_CALLBACK(auto_store)},
    {"SaveDataAs", "gtk-save-as", N_("Save data _as..."), NULL, NULL, G_CALLBACK(fsave_callback)},
    {"ExportData", NULL, N_("_Export data..."), NULL, NULL, G_CALLBACK(fsave_callback)},
    {"MailData", "sikvo-mail", N_("Send To..."), NULL, NULL, G_CALLBACK(email_data)},
    {"NewData", "gtk-new", N_("_New data set"), NULL, NULL, G_CALLBACK(newdata_callback)},
    {"ClearData", "gtk-clear", N_("C_lear data set"), NULL, NULL, G_CALLBACK(verify_clear_data)},
    // no stock Ctrl+N: that is "New data set"'s, and while it is greyed the
    // key would start another instance instead
    {"NewInstance", "gtk-new", N_("New sikvo instance"), "", NULL, G_CALLBACK(new_instance_callback)},
    {"WorkingDir", NULL, N_("_Working directory..."), NULL, NULL, G_CALLBACK(workdir_dialog0)},
    {"ScriptFiles", NULL, N_("_Script files"), NULL, NULL, NULL},
    {"OpenScript", "gtk-open", N_("_User file..."), "", NULL, G_CALLBACK(open_script_callback)},
    {"DisplayScripts", "gtk-open", N_("_Example scripts..."), "", NULL, G_CALLBACK(show_files)},
    {"NewScript", "gtk-new", N_("_New script"), "", NULL, NULL},
    {"SikvoScript", NULL, N_("sikvo script"), NULL, NULL, G_CALLBACK(new_script_callback)},
    {"GnuplotScript", NULL, N_("gnuplot script"), NULL, NULL, G_CALLBACK(new_script_callback)},
    {"RScript", NULL, N_("R script"), NULL, NULL, G_CALLBACK(new_script_callback)},
    {"OctaveScript", NULL, N_("Octave script"), NULL, NULL, G_CALLBACK(new_script_callback)},
    {"PyScript", NULL, N_("Python script"), NULL, NULL, G_CALLBACK(new_script_callback)},
    {"JuliaScript", NULL, N_("Julia script"), NULL, NULL, G_CALLBACK(new_script_callback)},
    {"OxScript", NULL, N_("Ox program"), NULL, NULL, G_CALLBACK(new_script_callback)},
    {"StataScript", NULL, N_("Stata program"), NULL, NULL, G_CALLBACK(new_script_callback)},
    {"lpsolveScript", NULL, N_("lpsolve script"), NULL, NULL, G_CALLBACK(new_script_callback)},
    {"SessionFiles", NULL, N_("_Session files"), NULL, NULL, NULL},
    {"OpenSession", "gtk-open", N_("_Open session..."), "", NULL, G_CALLBACK(open_session_callback)},
    {"SaveSession", "gtk-save", N_("_Save session"), "", NULL, G_CALLBACK(save_session_callback)},
    {"SaveSessionAs", "gtk-save-as", N_("Save session _as..."), NULL, NULL, G_CALLBACK(save_session_callback)},
    {"Databases", NULL, N_("_Databases"), NULL, NULL, NULL},
    {"NativeDB", "gtk-open", N_("_Sikvo native..."), "", NULL, G_CALLBACK(show_files)},
    {"RATSDB", "gtk-open", N_("_RATS 4..."), "", NULL, G_CALLBACK(open_data)},
    {"PcGiveDB", "gtk-open", N_("_PcGive..."), "", NULL, G_CALLBACK(open_data)},
    {"RemoteDB", "gtk-network", N_("On database _server..."), NULL, NULL, G_CALLBACK(show_files)},
    {"DBnomics", "sikvo-dbnomics", N_("DB.NOMICS"), NULL, NULL, NULL},
    {"DBNbrowse", NULL, N_("Browse..."), NULL, NULL, G_CALLBACK(show_files)},
    {"DBNseries", NULL, N_("Specific series..."), NULL, NULL, G_CALLBACK(dbnomics_specific_series)},
    {"Quit", "gtk-quit", NULL, NULL, NULL, G_CALLBACK(menu_exit_check)},
    {"Tools", NULL, N_("_Tools"), NULL, NULL, NULL},
    {"Preferences", NULL, N_("_Preferences"), NULL, NULL, NULL},
    {"PrefsGeneral", "gtk-preferences", N_("_General..."), NULL, NULL, G_CALLBACK(prefs_dialog_callback)},
    {"FontScale", "gtk-zoom-in", N_("_Font scaling..."), NULL, NULL, G_CALLBACK(font_scale_selector)},
    {"FixedFont", "gtk-select-font", N_("_Fixed font..."), NULL, NULL, G_CALLBACK(font_selector)},
    {"MenuFont", "gtk-select-font", N_("_Menu font..."), NULL, NULL, G_CALLBACK(font_selector)},
    {"StatsTables", NULL, N_("_Statistical tables"), NULL, NULL, G_CALLBACK(stats_calculator)},
    {"PValues", NULL, N_("_P-value finder"), NULL, NULL, G_CALLBACK(stats_calculator)},
    {"DistGraphs", NULL, N_("_Distribution graphs"), NULL, NULL, G_CALLBACK(stats_calculator)},
    {"PlotCurve", NULL, N_("_Plot a curve"), NULL, NULL, G_CALLBACK(stats_calculator)},
    {"TestStats", NULL, N_("_Test statistic calculator"), NULL, NULL, G_CALLBACK(stats_calculator)},
    {"NonparamTests", NULL, N_("_Nonparametric tests"), NULL, NULL, G_CALLBACK(stats_calculator)},
    {"SetSeed", NULL, N_("_Seed for random numbers"), NULL, NULL, G_CALLBACK(rand_seed_dialog)},
    {"CommandLog", NULL, N_("_Command log"), NULL, NULL, G_CALLBACK(view_command_log)},
    {"ShowConsole", NULL, N_("_Sikvo console"), NULL, NULL, G_CALLBACK(sikvo_show_console)},
    {"Gnuplot", NULL, N_("_Gnuplot"), NULL, NULL, G_CALLBACK(launch_gnuplot_interactive)},
    {"StartR", NULL, N_("Start GNU _R"), NULL, NULL, G_CALLBACK(start_R_callback)},
    {"ColorTool", NULL, N_("Color _tool"), NULL, NULL, G_CALLBACK(show_color_tool)},
    {"NistTest", NULL, N_("_NIST test suite"), NULL, NULL, NULL},
    {"NistBasic", NULL, N_("_Basic"), NULL, NULL, G_CALLBACK(do_nistcheck)},
    {"NistVerbose", NULL, N_("_Verbose"), NULL, NULL, G_CALLBACK(do_nistcheck)},
    {"NistVVerbose", NULL, N_("Very verbose"), NULL, NULL, G_CALLBACK(do_nistcheck)},
    {"Data", NULL, N_("_Data"), NULL, NULL, NULL},
    {"DataSelectAll", NULL, N_("Select _all"), "<control>A", NULL, G_CALLBACK(mdata_select_all)},
    {"DefineList", NULL, N_("_Define or edit list..."), NULL, NULL, G_CALLBACK(gui_define_list)},
    {"SelectList", NULL, N_("Set _selection from list..."), NULL, NULL, G_CALLBACK(mdata_select_list)},
    {"DisplayValues", NULL, N_("_Display values"), NULL, NULL, G_CALLBACK(display_selected)},
    {"EditValues", NULL, N_("_Edit values"), NULL, NULL, G_CALLBACK(worksheet_edit)},
    {"AddObs", NULL, N_("Add _observations..."), NULL, NULL, G_CALLBACK(do_add_obs)},
    {"RemoveObs", NULL, N_("_Remove extra observations"), NULL, NULL, G_CALLBACK(do_remove_obs)},
    {"DataInfo", NULL, N_("_Dataset info"), NULL, NULL, G_CALLBACK(dataset_info)},
    {"StringTables", NULL, N_("Show string _tables"), NULL, NULL, G_CALLBACK(string_tables)},
    {"DataMarkers", NULL, N_("_Observation markers..."), NULL, NULL, G_CALLBACK(markers_callback)},
    {"VarLabels", NULL, N_("_Variable labels..."), NULL, NULL, G_CALLBACK(labels_callback)},
    {"DataStructure", NULL, N_("Dataset _structure..."), NULL, NULL, G_CALLBACK(data_structure_dialog)},
    {"DataCompact", NULL, N_("_Compact data..."), NULL, NULL, G_CALLBACK(do_compact_dataset)},
    {"DataExpand", NULL, N_("E_xpand data..."), NULL, NULL, G_CALLBACK(do_expand_dataset)},
    {"DataTranspose", NULL, N_("_Transpose data..."), NULL, NULL, G_CALLBACK(gui_transpose_data)},
    {"DataSort", NULL, N_("Sort _data..."), NULL, NULL, G_CALLBACK(gui_sort_data)},
    {"DataPaste", NULL, N_("_Paste from clipboard"), NULL, NULL, G_CALLBACK(mdata_handle_paste)},
    {"GSETMISS", NULL, N_("Set missing _value code..."), NULL, NULL, G_CALLBACK(sikvo_callback)},
    {"View", NULL, N_("_View"), NULL, NULL, NULL},
    {"IconView", NULL, N_("_Icon view"), NULL, NULL, G_CALLBACK(view_session)},
    {"GraphVars", NULL, N_("_Graph specified vars"), NULL, NULL, NULL},
    {"TSPlot", NULL, N_("_Time series plot..."), NULL, NULL, G_CALLBACK(call_selector)},
    {"ScatterPlot", NULL, N_("_X-Y scatter..."), NULL, NULL, G_CALLBACK(call_selector)},
    {"ImpulsePlot", NULL, N_("X-Y with _impulses..."), NULL, NULL, G_CALLBACK(call_selector)},
    {"FactorPlot", NULL, N_("X-Y with _factor separation..."), NULL, NULL, G_CALLBACK(call_selector)},
    {"FrischPlot", NULL, N_("X-Y _controlling for..."), NULL, NULL, G_CALLBACK(call_selector)},
    {"GR_BOX", NULL, N_("_Boxplots..."), NULL, NULL, G_CALLBACK(call_selector)},
    {"GR_FBOX", NULL, N_("_Factorized boxplot..."), NULL, NULL, G_CALLBACK(call_selector)},
    {"GR_QQ", NULL, N_("_Q-Q plot..."), NULL, NULL, G_CALLBACK(call_selector)},
    {"ThreeDPlot", NULL, N_("_3D plot..."), NULL, NULL, G_CALLBACK(call_selector)},
    {"MapPlot", NULL, N_("_Map..."), NULL, NULL, G_CALLBACK(geoplot_callback)},
    {"MultiPlots", NULL, N_("_Multiple graphs"), NULL, NULL, NULL},
    {"MultiXY", NULL, N_("X-Y scatters..."), NULL, NULL, G_CALLBACK(call_selector)},
    {"MultiTS", NULL, N_("Time series..."), NULL, NULL, G_CALLBACK(call_selector)},
    {"Summary", NULL, N_("_Summary statistics"), NULL, NULL, NULL},
    {"summary", NULL, N_("plain"), NULL, NULL, G_CALLBACK(menu_op_action)},
    {"Fsummary", NULL, N_("factorized"), NULL, NULL, G_CALLBACK(call_selector)},
    {"Correlate", NULL, N_("_Correlations"), NULL, NULL, NULL},
    {"corr", NULL, N_("_Pearson"), NULL, NULL, G_CALLBACK(menu_op_action)},
    {"npcorr", NULL, N_("_Nonparametric"), NULL, NULL, G_CALLBACK(np_correlation)},
    {"xtab", NULL, N_("Cross _Tabulation"), NULL, NULL, G_CALLBACK(menu_op_action)},
    {"pca", NULL, N_("_Principal components"), NULL, NULL, G_CALLBACK(menu_op_action)},
    {"mahal", NULL, N_("_Mahalanobis distances"), NULL, NULL, G_CALLBACK(menu_op_action)},
    {"xcorrgm", NULL, N_("Cross-c_orrelogram"), NULL, NULL, G_CALLBACK(xcorrgm_callback)},
    {"Add", NULL, N_("_Add"), NULL, NULL, NULL},
    {"logs", NULL, N_("_Logs of selected variables"), NULL, NULL, G_CALLBACK(logs_etc_callback)},
    {"square", NULL, N_("_Squares of selected variables"), NULL, NULL, G_CALLBACK(logs_etc_callback)},
    {"stdize", NULL, N_("S_tandardize selected variables"), NULL, NULL, G_CALLBACK(logs_etc_callback)},
    {"AddIndex", NULL, N_("_Index variable"), NULL, NULL, G_CALLBACK(add_index)},
    {"AddRandom", NULL, N_("_Random variable..."), NULL, NULL, G_CALLBACK(stats_calculator)},
    {"Time", NULL, N_("_Time"), NULL, NULL, NULL},
    {"lags", NULL, N_("_Lags of selected variables"), NULL, NULL, G_CALLBACK(logs_etc_callback)},
    {"diff", NULL, N_("_First differences of selected variables"), NULL, NULL, G_CALLBACK(logs_etc_callback)},
    {"ldiff", NULL, N_("_Log differences of selected variables"), NULL, NULL, G_CALLBACK(logs_etc_callback)},
    {"sdiff", NULL, N_("_Seasonal differences of selected variables"), NULL, NULL, G_CALLBACK(logs_etc_callback)},
    {"pcdiff", NULL, N_("_Percent changes of selected variables"), NULL, NULL, G_CALLBACK(pc_change_callback)},
    {"idxvals", NULL, N_("_100-based indices of selected variables"), NULL, NULL, G_CALLBACK(pc_change_callback)},
    {"AddTime", NULL, N_("_Time trend"), NULL, NULL, G_CALLBACK(add_index)},
    {"PeriodDums", NULL, N_("_Periodic dummies"), NULL, NULL, G_CALLBACK(add_dummies)},
    {"Panel", NULL, N_("_Panel"), NULL, NULL, NULL},
    {"AddUnit", NULL, N_("_Unit index"), NULL, NULL, G_CALLBACK(add_index)},
    {"UnitDums", NULL, N_("_Unit dummies"), NULL, NULL, G_CALLBACK(add_dummies)},
    {"TimeDums", NULL, N_("_Time dummies"), NULL, NULL, G_CALLBACK(add_dummies)},
    {"RangeDum", NULL, N_("_Observation range dummy"), NULL, NULL, G_CALLBACK(range_dummy_dialog)},
    {"dummify", NULL, N_("_Dummies for selected discrete variables"), NULL, NULL, G_CALLBACK(add_dummies)},
    {"NewMatrix", NULL, N_("Define _matrix..."), NULL, NULL, G_CALLBACK(new_matrix_callback)},
    {"Sample", NULL, N_("_Sample"), NULL, NULL, NULL},
    {"SMPL", NULL, N_("_Set range..."), NULL, NULL, G_CALLBACK(sample_range_dialog)},
    {"FullRange", NULL, N_("Restore _full range"), NULL, NULL, G_CALLBACK(restore_sample_callback)},
    {"ShowSample", NULL, N_("_Show sample"), NULL, NULL, G_CALLBACK(show_sample_callback)},
    {"SMPLBOOL", NULL, N_("_Restrict, based on criterion..."), NULL, NULL, G_CALLBACK(sample_restrict_dialog)},
    {"SMPLRAND", NULL, N_("R_andom sub-sample..."), NULL, NULL, G_CALLBACK(sample_range_dialog)},
    {"SampleWReplace", NULL, N_("_Resample with replacement..."), NULL, NULL, G_CALLBACK(gui_resample_data)},
    {"DropMissing", NULL, N_("_Drop observations with missing values..."), NULL, NULL, G_CALLBACK(drop_missing_data)},
    {"PermaSample", NULL, N_("Make current subsample permanent..."), NULL, NULL, G_CALLBACK(perma_sample_callback)},
    {"CountMissing", NULL, N_("_Count missing values"), NULL, NULL, G_CALLBACK(count_missing)},
    {"Variable", NULL, N_("_Variable"), NULL, NULL, NULL},
    {"VarDisplay", NULL, N_("_Display values"), NULL, NULL, G_CALLBACK(display_var)},
    {"VarSummary", NULL, N_("_Summary statistics"), NULL, NULL, G_CALLBACK(menu_op_action)},
    {"normtest", NULL, N_("_Normality test"), NULL, NULL, G_CALLBACK(menu_op_action)},
    {"FreqDist", NULL, N_("_Frequency distribution..."), NULL, NULL, G_CALLBACK(do_freq_dist)},
    {"Density", NULL, N_("_Estimated density plot..."), NULL, NULL, G_CALLBACK(do_kernel)},
    {"boxplot", NULL, N_("_Boxplot"), NULL, NULL, G_CALLBACK(boxplot_callback)},
    {"qqplot", NULL, N_("_Normal Q-Q plot..."), NULL, NULL, G_CALLBACK(do_qqplot)},
    {"Gini", NULL, N_("_Gini coefficient"), NULL, NULL, G_CALLBACK(do_gini)},
    {"rmplot", NULL, N_("_Range-mean graph"), NULL, NULL, G_CALLBACK(do_range_mean)},
    {"VarTSPlot", NULL, N_("_Time series plot"), NULL, NULL, G_CALLBACK(ts_plot_callback)},
    {"PanPlot", NULL, N_("_Panel plot..."), NULL, NULL, G_CALLBACK(ts_plot_callback)},
    {"URTests", NULL, N_("_Unit root tests"), NULL, NULL, NULL},
    {"adf", NULL, N_("_Augmented Dickey-Fuller test"), NULL, NULL, G_CALLBACK(ur_callback)},
    {"dfgls", NULL, N_("ADF-_GLS test"), NULL, NULL, G_CALLBACK(ur_callback)},
    {"kpss", NULL, N_("_KPSS test"), NULL, NULL, G_CALLBACK(ur_callback)},
    {"levinlin", NULL, N_("_Levin-Lin-Chu test"), NULL, NULL, G_CALLBACK(ur_callback)},
    {"fractint", NULL, N_("_Fractional integration"), NULL, NULL, G_CALLBACK(do_fractint)},
    {"corrgm", NULL, N_("_Correlogram"), NULL, NULL, G_CALLBACK(do_corrgm)},
    {"pergm", NULL, N_("_Periodogram"), NULL, NULL, G_CALLBACK(do_pergm)},
    {"Filter", NULL, N_("_Filter"), NULL, NULL, NULL},
    {"FilterSMA", NULL, N_("_Simple moving average"), NULL, NULL, G_CALLBACK(filter_callback)},
    {"FilterEMA", NULL, N_("_Exponential moving average"), NULL, NULL, G_CALLBACK(filter_callback)},
    {"FilterHP", NULL, N_("_Hodrick-Prescott"), NULL, NULL, G_CALLBACK(filter_callback)},
    {"FilterBK", NULL, N_("_Baxter-King"), NULL, NULL, G_CALLBACK(filter_callback)},
    {"FilterBW", NULL, N_("Butter_worth"), NULL, NULL, G_CALLBACK(filter_callback)},
    {"FilterPoly", NULL, N_("_Polynomial trend"), NULL, NULL, G_CALLBACK(filter_callback)},
    {"FilterFD", NULL, N_("_Fractional difference"), NULL, NULL, G_CALLBACK(filter_callback)},
    {"X12A", NULL, N_("_X-13ARIMA analysis"), NULL, NULL, G_CALLBACK(do_tramo_x12a)},
    {"Tramo", NULL, N_("_TRAMO analysis"), NULL, NULL, G_CALLBACK(do_tramo_x12a)},
    {"Hurst", NULL, N_("_Hurst exponent"), NULL, NULL, G_CALLBACK(do_hurst)},
    {"BDS", NULL, N_("_BDS nonlinearity test"), NULL, NULL, G_CALLBACK(bds_callback)},
    {"tdisagg", NULL, N_("Disaggregate..."), NULL, NULL, G_CALLBACK(tdisagg_callback)},
    {"EditAttrs", NULL, N_("_Edit attributes"), NULL, NULL, G_CALLBACK(varinfo_callback)},
    {"VSETMISS", NULL, N_("Set missing _value code..."), NULL, NULL, G_CALLBACK(sikvo_callback)},
    {"GENR", NULL, N_("Define _new variable..."), NULL, NULL, G_CALLBACK(sikvo_callback)},
    {"Model", NULL, N_("_Model"), NULL, NULL, NULL},
    {"ols", NULL, N_("_Ordinary Least Squares"), NULL, NULL, G_CALLBACK(model_callback)},
    {"ivreg", NULL, N_("_Instrumental variables"), NULL, NULL, NULL},
    {"tsls", NULL, N_("_Two-Stage Least Squares"), NULL, NULL, G_CALLBACK(model_callback)},
    {"iv-liml", NULL, N_("_Limited information ML"), NULL, NULL, G_CALLBACK(model_callback)},
    {"iv-gmm", NULL, N_("_GMM"), NULL, NULL, G_CALLBACK(model_callback)},
    {"LinearModels", NULL, N_("Other _linear models"), NULL, NULL, NULL},
    {"wls", NULL, N_("_Weighted Least Squares"), NULL, NULL, G_CALLBACK(model_callback)},
    {"hsk", NULL, N_("_Heteroskedasticity corrected"), NULL, NULL, G_CALLBACK(model_callback)},
    {"kupod", NULL, N_("_Regularized least squares"), NULL, NULL, G_CALLBACK(model_callback)},
    {"mpols", NULL, N_("High _precision OLS"), NULL, NULL, G_CALLBACK(model_callback)},
    {"anova", NULL, N_("_ANOVA"), NULL, NULL, G_CALLBACK(model_callback)},
    {"TSModels", NULL, N_("_Univariate time series"), NULL, NULL, NULL},
    {"arima", NULL, N_("_ARIMA"), NULL, NULL, G_CALLBACK(model_callback)},
    {"ALAGSEL", NULL, N_("ARIMA _lag selection"), NULL, NULL, G_CALLBACK(call_selector)},
    {"garch", NULL, N_("_GARCH"), NULL, NULL, G_CALLBACK(model_callback)},
    {"vorn", NULL, N_("GARCH variants"), NULL, NULL, G_CALLBACK(spk_menu_callback)},
    {"midasreg", NULL, N_("_MIDAS"), NULL, NULL, G_CALLBACK(model_callback)},
    {"AR-GLS", NULL, N_("_AR errors (GLS)"), NULL, NULL, NULL},
    {"ar1", NULL, N_("_AR(1)"), NULL, NULL, G_CALLBACK(model_callback)},
    {"ar", NULL, N_("AR(_p)"), NULL, NULL, G_CALLBACK(model_callback)},
    {"TSMulti", NULL, N_("_Multivariate time series"), NULL, NULL, NULL},
    {"var", NULL, N_("_Vector Autoregression"), NULL, NULL, G_CALLBACK(call_selector)},
    {"VLAGSEL", NULL, N_("VAR _lag selection"), NULL, NULL, G_CALLBACK(call_selector)},
    {"vecm", NULL, N_("_VECM"), NULL, NULL, G_CALLBACK(call_selector)},
    {"MOXU", NULL, N_("Structural VARs"), NULL, NULL, G_CALLBACK(spk_menu_callback)},
    {"coint2", NULL, N_("Cointegration test (_Johansen)"), NULL, NULL, G_CALLBACK(call_selector)},
    {"coint", NULL, N_("Cointegration test (_Engle-Granger)"), NULL, NULL, G_CALLBACK(call_selector)},
    {"PanelModels", NULL, N_("_Panel"), NULL, NULL, NULL},
    {"panel", NULL, N_("_Fixed or random effects"), NULL, NULL, G_CALLBACK(model_callback)},
    {"PANEL_WLS", NULL, N_("_Weighted least squares"), NULL, NULL, G_CALLBACK(model_callback)},
    {"PANEL_B", NULL, N_("_Between model"), NULL, NULL, G_CALLBACK(model_callback)},
    {"dpanel", NULL, N_("_Dynamic panel model"), NULL, NULL, G_CALLBACK(model_callback)},
    {"FE_LOGISTIC", NULL, N_("_Fixed effects logistic"), NULL, NULL, G_CALLBACK(model_callback)},
    {"dokmurt", NULL, N_("Panel IV model"), NULL, NULL, G_CALLBACK(spk_menu_callback)},
    {"LimdepModels", NULL, N_("_Limited dependent variable"), NULL, NULL, NULL},
    {"logit", NULL, N_("_Logit"), NULL, NULL, NULL},
    {"blogit", NULL, N_("_Binary"), NULL, NULL, G_CALLBACK(model_callback)},
    {"ologit", NULL, N_("_Ordered"), NULL, NULL, G_CALLBACK(model_callback)},
    {"mlogit", NULL, N_("_Multinomial"), NULL, NULL, G_CALLBACK(model_callback)},
    {"probit", NULL, N_("_Probit"), NULL, NULL, NULL},
    {"bprobit", NULL, N_("_Binary"), NULL, NULL, G_CALLBACK(model_callback)},
    {"oprobit", NULL, N_("_Ordered"), NULL, NULL, G_CALLBACK(model_callback)},
    {"biprobit", NULL, N_("_Bivariate"), NULL, NULL, G_CALLBACK(model_callback)},
    {"reprobit", NULL, N_("_Random effects"), NULL, NULL, G_CALLBACK(model_callback)},
    {"ZOK", NULL, N_("IV/Heteroskedastic"), NULL, NULL, G_CALLBACK(spk_menu_callback)},
    {"tobit", NULL, N_("_Tobit"), NULL, NULL, G_CALLBACK(model_callback)},
    {"heckit", NULL, N_("_Heckit"), NULL, NULL, G_CALLBACK(model_callback)},
    {"countmod", NULL, N_("_Count data..."), NULL, NULL, G_CALLBACK(model_callback)},
    {"duration", NULL, N_("_Duration data..."), NULL, NULL, G_CALLBACK(model_callback)},
    {"logistic", NULL, N_("_Logistic"), NULL, NULL, G_CALLBACK(model_callback)},
    {"intreg", NULL, N_("_Interval regression"), NULL, NULL, G_CALLBACK(model_callback)},
    {"RobustModels", NULL, N_("_Robust estimation"), NULL, NULL, NULL},
    {"lad", NULL, N_("_Least Absolute Deviation"), NULL, NULL, G_CALLBACK(model_callback)},
    {"quantreg", NULL, N_("_Quantile regression"), NULL, NULL, G_CALLBACK(model_callback)},
    {"loess", NULL, N_("_Loess"), NULL, NULL, G_CALLBACK(call_selector)},
    {"nadarwat", NULL, N_("_Nadaraya-Watson"), NULL, NULL, G_CALLBACK(call_selector)},
    {"nls", NULL, N_("_Nonlinear Least Squares"), NULL, NULL, G_CALLBACK(sikvo_callback)},
    {"mle", NULL, N_("_Maximum likelihood"), NULL, NULL, G_CALLBACK(sikvo_callback)},
    {"gmm", NULL, N_("_GMM"), NULL, NULL, G_CALLBACK(sikvo_callback)},
    {"system", NULL, N_("_Simultaneous equations"), NULL, NULL, G_CALLBACK(sikvo_callback)},
    {"RDmox", NULL, N_("State space model"), NULL, NULL, G_CALLBACK(spk_menu_callback)},
    {"Packages", NULL, N_("_Packages"), NULL, NULL, NULL},
    {"LocalSpk", "gtk-open", N_("On _local machine..."), "", NULL, G_CALLBACK(show_files)},
    {"RemoteSpk", "gtk-network", N_("On _server..."), NULL, NULL, G_CALLBACK(show_files)},
    {"InstallPkg", NULL, N_("_Install package..."), NULL, NULL, G_CALLBACK(install_pkg_callback)},
    {"EditSpk", "gtk-edit", N_("_Edit package..."), NULL, NULL, G_CALLBACK(edit_spk_callback)},
    {"NewSpk", "gtk-new", N_("_New package"), "", NULL, G_CALLBACK(new_spk_callback)},
    {"UploadSpk", "gtk-network", N_("_Upload package..."), "", NULL, G_CALLBACK(upload_package_callback)},
    {"EditSpec", "gtk-edit", N_("Edit package _spec..."), NULL, NULL, G_CALLBACK(edit_spec_callback)},
    {"AddonResources", NULL, N_("_Resource from addon"), NULL, NULL, NULL},
    {"Help", NULL, N_("_Help"), NULL, NULL, NULL},
    {"TextCmdRef", "gtk-help", N_("_Command reference"), NULL, NULL, G_CALLBACK(display_text_help)},
    {"FuncRef", "gtk-help", N_("_Function reference"), "", NULL, G_CALLBACK(display_text_help)},
    {"PkgHelp", "gtk-help", N_("_Package help"), "", NULL, G_CALLBACK(display_text_help)},
    {"UserGuide", "sikvo-pdf", N_("_User's guide"), NULL, NULL, G_CALLBACK(display_pdf_help)},
    {"PDFCmdRef", "sikvo-pdf", N_("Command _reference (PDF)"), NULL, NULL, G_CALLBACK(display_pdf_help)},
    {"KbdRef", "sikvo-pdf", N_("_Keyboard shortcuts"), NULL, NULL, G_CALLBACK(display_pdf_help)},
    {"Primer", "sikvo-pdf", N_("_Tuvik primer"), NULL, NULL, G_CALLBACK(display_pdf_help)},
    {"Pkgbook", "sikvo-pdf", N_("_Function package guide"), NULL, NULL, G_CALLBACK(display_pdf_help)},
    {"GeoplotDoc", "sikvo-pdf", N_("Creating maps"), NULL, NULL, G_CALLBACK(display_pdf_help)},
    {"sikvoDBN", "sikvo-pdf", N_("_sikvo + DB.NOMICS"), NULL, NULL, G_CALLBACK(display_pdf_help)},
    {"sikvoMPI", "sikvo-pdf", N_("_sikvo + MPI"), NULL, NULL, G_CALLBACK(display_pdf_help)},
    {"sikvoSVM", "sikvo-pdf", N_("_sikvo + SVM"), NULL, NULL, G_CALLBACK(display_pdf_help)},
    {"sikvoLpsolve", "sikvo-pdf", N_("_sikvo + lpsolve"), NULL, NULL, G_CALLBACK(display_pdf_help)},
    {"UpdateCheck", "gtk-network", N_("Check for _updates"), NULL, NULL, G_CALLBACK(update_query)},
    {"Addons", NULL, N_("Check for _addons"), NULL, NULL, G_CALLBACK(show_files)},
    {"About", "gtk-about", N_("_About sikvo"), NULL, NULL, G_CALLBACK(about_callback)},
};

} // namespace

// main_entries has no terminating row, so code that walks it needs this count.
int n_main_entries(void)
{
    return (int) G_N_ELEMENTS(main_entries);
}

// ---- the command line ----

gboolean sikvo_parse_options(int *argc, char ***argv, sikvo_options *o, GError **err)
{
    // Each entry points into o, so the parser writes straight to the caller's structure; an option
    // that is not given leaves its field as it was.
    const GOptionEntry entries[] = {
        {"run", 'r', 0, G_OPTION_ARG_NONE, &o->optrun, N_("open a script file on startup"), nullptr},
        {"db", 'd', 0, G_OPTION_ARG_STRING, &o->optdb, N_("open a database on startup"), "DATABASE"},
        {"webdb", 'w', 0, G_OPTION_ARG_STRING, &o->optwebdb, N_("open a remote (web) database on startup"), "REMOTE_DB"},
        {"pkg", 'p', 0, G_OPTION_ARG_STRING, &o->optpkg, N_("open (edit) a function package on startup"), "FUNCPKG"},
        {"english", 'e', 0, G_OPTION_ARG_NONE, &o->opteng, N_("force use of English"), nullptr},
        {"basque", 'q', 0, G_OPTION_ARG_NONE, &o->optbasque, N_("force use of Basque"), nullptr},
        {"dump", 'c', 0, G_OPTION_ARG_NONE, &o->optdump, N_("dump sikvo configuration to file"), nullptr},
        {"ignore", 'i', 0, G_OPTION_ARG_NONE, &o->ignore_rc, N_("ignore sikvo configuration file"), nullptr},
        {"debug", 'b', 0, G_OPTION_ARG_NONE, &o->optdebug, N_("send debugging info to console"), nullptr},
        {"version", 'v', 0, G_OPTION_ARG_NONE, &o->optver, N_("print version information"), nullptr},
        {"new", 'n', 0, G_OPTION_ARG_NONE, &o->optnew, N_("start a new sikvo instance unconditionally"), nullptr},
        {"single", 's', 0, G_OPTION_ARG_NONE, &o->optsingle, N_("reuse an existing sikvo instance unconditionally"), nullptr},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    GOptionContext *ctx = g_option_context_new(nullptr);
    g_option_context_set_summary(ctx, _("\nYou may supply the name of a data or script file on the command line"));
    g_option_context_add_main_entries(ctx, entries, "sikvo");
    g_option_context_set_translation_domain(ctx, "sikvo");
    // GTK's own options, without opening the display: --version and --dump
    // must work where there is none.
    g_option_context_add_group(ctx, gtk_get_option_group(FALSE));
    gboolean ok = g_option_context_parse(ctx, argc, argv, err);
    g_option_context_free(ctx);
    // After parsing, argv holds the program name and what was not an option. The first such word
    // becomes the file argument, cut to fit filearg; later words are ignored.
    if (ok && *argc > 1) {
        const char *arg = (*argv)[1];
        if (g_str_has_prefix(arg, "file://")) {
            arg += 7;
        }
        g_strlcpy(o->filearg, arg, sizeof o->filearg);
    }
    return ok;
}

void sikvo_options_free(sikvo_options *o)
{
    g_free(o->optdb);
    g_free(o->optwebdb);
    g_free(o->optpkg);
    // With the pointers cleared a second call does nothing, since g_free accepts null.
    o->optdb = o->optwebdb = o->optpkg = nullptr;
}

// Arguments that are not valid UTF-8 are taken in the locale's encoding.
static char **utf8_arguments(int argc, char **argv)
{
    // One slot more than argc, zeroed, gives the null end mark that an argument array needs.
    char **out = g_new0(char *, argc + 1);
    for (int i = 0; i < argc; i++) {
        if (g_utf8_validate(argv[i], -1, nullptr)) {
            out[i] = g_strdup(argv[i]);
        } else {
            out[i] = g_locale_to_utf8(argv[i], -1, nullptr, nullptr, nullptr);
            if (out[i] == nullptr) {
                // When the conversion fails too, the raw bytes are kept. The result thus has no
                // null entry before its end, and argument positions do not shift.
                out[i] = g_strdup(argv[i]);
            }
        }
    }
    return out;
}

// ---- small services ----

void noalloc(void)
{
    // For failures that cannot be recovered from: it does not return, so callers need no code
    // after it. exit also runs the atexit handlers registered so far.
    fputs("Out of memory!\n", stderr);
    exit(EXIT_FAILURE);
}

// Lets code elsewhere ask for the --ignore option, as the options structure is private to this
// unit.
int should_ignore_rc(void)
{
    return options.ignore_rc;
}

// The running program itself, wherever it was found: a bare name in argv[0]
// came from a search of PATH, not from the current folder.
void record_sikvo_binary_path(const char *argv0)
{
    // Where /proc exists the link names the running executable. The fallback is used when it
    // cannot be read: an argv[0] with a separator is made absolute against the current folder, and
    // a bare name is looked up in PATH.
    gchar *p = g_file_read_link("/proc/self/exe", nullptr);
    if (p == nullptr) {
        p = strchr(argv0, G_DIR_SEPARATOR) != nullptr ? g_canonicalize_filename(argv0, nullptr)
                                                      : g_find_program_in_path(argv0);
    }
    // p is null when no method found the program; the path then stays empty, and
    // new_instance_callback does nothing.
    binary_path = p != nullptr ? p : "";
    g_free(p);
}

const char *get_sikvo_binary_path(void)
{
    return binary_path.empty() ? nullptr : binary_path.c_str();
}

void new_instance_callback(GtkAction *action, gpointer data)
{
    const char *prog = get_sikvo_binary_path();
    if (prog == nullptr) {
        return;
    }
    // "-n" sets optnew in the child, which makes its sikvo_main skip maybe_hand_off. Without it
    // the new process could ask about, or pass its request to, this one.
    gchar *argv[] = {(gchar *) prog, (gchar *) "-n", nullptr};
    GError *gerr = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &gerr)) {
        errbox(gerr->message);
        g_error_free(gerr);
    }
}

void gui_show_activity(void)
{
    // Handles the events already queued and returns when there are none, so long work can call it
    // to keep the windows painted. Handlers may run inside the call, and the caller's state must
    // allow for that.
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

gboolean mainwin_config(GtkWidget *w, GdkEventConfigure *event, gpointer data)
{
    // Keeps the shared size and position current while the user moves or resizes the window;
    // mainwin_insert_vwin later halves this width.
    mainwin_width = event->width;
    mainwin_height = event->height;
    gdk_window_get_root_origin(gtk_widget_get_window(w), &main_x, &main_y);
    // FALSE lets GTK go on with its own handling of the event.
    return FALSE;
}

float scale_from_font(const char *fontname)
{
    // The size is what follows the last blank of a font name: "Sans 12" gives 12 and a scale of
    // 1.2. A null name, or one without a blank, gives 1.
    const char *p = fontname ? strrchr(fontname, ' ') : nullptr;
    if (p == nullptr) {
        return 1.0f;
    }
    // g_ascii_strtod reads a decimal point whatever the locale, so "Sans 10.5" gives 1.05. A last
    // word that is no number, as in "Sans Bold", reads as 0 and falls through to 1.
    double size = g_ascii_strtod(p + 1, nullptr);
    // Sizes of 10 or less do not shrink the window, and 50 or more is not taken as a basis for
    // scaling.
    if (size > 10 && size < 50) {
        return (float) (size / 10.0);
    }
    return 1.0f;
}

void compute_main_window_size(float scale, int swallow_console, GdkScreen *screen,
                              int *width, int *height)
{
    // The smallest size offered: 650 by 460 at scale 1, and 1105 wide when the console shares the
    // window. The monitor can only enlarge these values.
    int w = (int) (650 * scale);
    int h = (int) (460 * scale);
    if (swallow_console) {
        w = (int) (w * 1.7);
    }
    if (screen != nullptr) {
        GdkRectangle geo{};
        GdkMonitor *mon = gdk_display_get_primary_monitor(gdk_screen_get_display(screen));
        // A display need not have a primary monitor, so the first one stands in. If there is none
        // either, geo stays zero and the basic size is kept.
        if (mon == nullptr) {
            mon = gdk_display_get_monitor(gdk_screen_get_display(screen), 0);
        }
        if (mon != nullptr) {
            gdk_monitor_get_geometry(mon, &geo);
        }
        if (geo.width > 0 && geo.height > 0) {
            // A little under half the monitor's height, used when it exceeds the basic height. On
            // 1920 by 1080 it is 514, the ratio 1.78 selects the factor 1.4, and the width becomes
            // 719. With the console inside, the wider 1105 stays.
            double H = geo.height / 2.1;
            if (H > h) {
                h = (int) H;
                double ratio = (double) geo.width / geo.height;
                // Squarer monitors get a squarer window: 1280 by 1024 has the ratio 1.25, so a
                // height of 487 proposes 608, which loses to the basic 650.
                int cand = (int) (h * (ratio > 1.35 ? 1.4 : 1.25));
                if (cand > w) {
                    w = cand;
                }
            }
        }
    }
    *width = w;
    *height = h;
}

// ---- opening the pending file ----

namespace {
// Ties a file name suffix to the editor role its script opens with.
struct suffix_role { const char *sfx; int role; };
// Searched in order by open_tryfile, and the first match wins. A further script type needs just a
// row here, as long as its role is one that do_open_script and do_new_script handle.
const suffix_role script_suffixes[] = {
    {".inp", TUVIK_SCRIPT_EDIT}, {".R", R_SCRIPT_EDIT}, {".plt", GNUPLOT_SCRIPT_EDIT},
    {".gp", GNUPLOT_SCRIPT_EDIT}, {".ox", OX_SCRIPT_EDIT}, {".m", OCTAVE_SCRIPT_EDIT},
    {".py", PYTHON_SCRIPT_EDIT}, {".jl", JULIA_SCRIPT_EDIT}, {".do", STATA_SCRIPT_EDIT},
    {".ado", STATA_SCRIPT_EDIT}, {".mod", DYNARE_SCRIPT_EDIT}, {".lp", LPSOLVE_SCRIPT_EDIT},
};
}

// Once the program is running, the script goes directly to do_open_script. At start-up an
// unreadable name leads to an offer to begin a new script instead, because the user may have typed
// the name of a file yet to be written.
static void open_script_tryfile(int role, gboolean startup)
{
    if (!startup || sikvo_test_fopen(tryfile, "r") == 0) {
        do_open_script(role);
        return;
    }
    gchar *msg;
    // sikvo_test_fopen returns 0 on success. Whether the name can be written decides both the
    // message and whether the new script may carry that name.
    bool can_create = sikvo_test_fopen(tryfile, "w") == 0;
    if (can_create) {
        msg = g_strdup_printf(_("Couldn't open %s"), tryfile);
    } else {
        msg = g_strdup_printf(_("Couldn't write to %s"), tryfile);
    }
    int resp = script_start_dialog(msg);
    g_free(msg);
    if (resp != GTK_RESPONSE_OK) {
        // Declining at start-up ends the whole program: the script was what it was started for.
        exit(EXIT_FAILURE);
    }
    // Without write access the script starts unnamed, so it is not tied to a path that cannot be
    // saved.
    do_new_script(role, nullptr, can_create ? tryfile : nullptr);
}

// The opener is chosen from the suffix, scripts first. startup matters to scripts alone, and
// dropped is passed on to the data opener alone.
void open_tryfile(gboolean startup, gboolean dropped)
{
    for (const auto &s : script_suffixes) {
        if (has_suffix(tryfile, s.sfx)) {
            open_script_tryfile(s.role, startup);
            return;
        }
    }
    if (has_suffix(tryfile, ".bin") || has_suffix(tryfile, ".rat") || has_suffix(tryfile, ".bn7")) {
        // These three suffixes mark database files; their index is opened, not a dataset.
        open_named_db_index(tryfile);
    } else if (has_suffix(tryfile, ".sikvo") && sikvo_is_pkzip_file(tryfile)) {
        // The suffix is not enough: a .sikvo file must be a zip archive to count as a session, and
        // a .spk file must be XML to count as a package. One that fails its test goes on to the
        // data opener at the end.
        verify_open_session();
    } else if (has_suffix(tryfile, ".spk") && sikvo_is_xml_file(tryfile)) {
        spk_open_dialog(tryfile);
    } else if (has_suffix(tryfile, ".spec")) {
        view_script(tryfile, 1, SPEC_FILE_EDIT);
    } else {
        // The fallback for names with no known suffix; whatever is not recognised above is treated
        // as data.
        verify_open_data(nullptr, 0, dropped);
    }
}

// ---- the main window ----

namespace {

// Items that only some builds or systems offer, after the item named.
struct menu_extra { const char *path; const char *name; gboolean top; };
// Each name has to be an action in main_entries, since finish_main_menu uses it both as the
// element's name and as its action. The first path names a submenu, the others name single items.
const menu_extra main_menu_extras[] = {
    {"/menubar/Tools/Preferences", "MenuFont", FALSE},
    {"/menubar/Variable/Hurst", "X12A", TRUE},
    {"/menubar/Variable/Hurst", "Tramo", TRUE},
    {"/menubar/File/WorkingDir", "NewInstance", TRUE},
};

// Pairs the full path of a menu item with its tooltip.
struct menu_tip { const char *path; const char *tip; };
// The start of each path decides when finish_main_menu applies the tip, so the path must name the
// menu that holds the item.
const menu_tip main_menu_tips[] = {
    {"/menubar/Help/sikvoDBN", N_("International data access")},
    {"/menubar/Help/sikvoMPI", N_("Parallelization")},
    {"/menubar/Help/sikvoSVM", N_("Support Vector Machines")},
    {"/menubar/Help/sikvoLpsolve", N_("Linear Programming")},
};

// True for paths below the menu top. The slash test keeps "/menubar/Data" from claiming an item of
// "/menubar/Databases". Reading path[top.size()] stays within the string, because an equal prefix
// means path is at least that long.
bool in_menu(const char *path, const std::string &top)
{
    return strncmp(path, top.c_str(), top.size()) == 0 && path[top.size()] == '/';
}

// What a main-window menu gets once its items are made.
void finish_main_menu(GtkUIManager *ui, const char *name, gpointer)
{
    // name is the last part of a top-level path: "Tools" gives "/menubar/Tools", which then
    // selects the rows of both tables that belong to this menu.
    std::string top = std::string("/menubar/") + name;
    for (const menu_extra &e : main_menu_extras) {
        if (in_menu(e.path, top)) {
            guint id = gtk_ui_manager_new_merge_id(ui);
            gtk_ui_manager_add_ui(ui, id, e.path, e.name, e.name, GTK_UI_MANAGER_MENUITEM, e.top);
        }
    }
    // GtkUIManager makes its widgets in an idle handler. Forcing the update here means that the
    // items exist when the tooltips look them up.
    gtk_ui_manager_ensure_update(ui);
    for (const menu_tip &t : main_menu_tips) {
        if (in_menu(t.path, top)) {
            menu_item_set_tooltip(ui, t.path, t.tip);
        }
    }
}

// The accuracy suite is offered only where its reference data are installed.
void offer_nist_suite_if_installed(GtkActionGroup *group)
{
    gchar *dir = g_build_filename(sikvo_home(), "data", "nist", nullptr);
    GtkAction *a = gtk_action_group_get_action(group, "NistTest");
    // Hiding the action hides the submenu made from it. The visibility is decided once, when the
    // menus are made.
    if (a != nullptr) gtk_action_set_visible(a, g_file_test(dir, G_FILE_TEST_IS_DIR));
    g_free(dir);
}

} // namespace

// The menu bar comes up with its top-level items; the items of each menu
// are made when first needed (lazymenus.h).
gboolean make_main_menus(windata_t *vwin)
{
    char fname[MAXLEN];
    // The format puts no separator after the first part, so sikvo_home() has to end in one.
    snprintf(fname, sizeof fname, "%sui%csikvomain.xml", sikvo_home(), '/');
    gchar *xml = sikvo_file_get_contents(fname);
    GtkWidget *menubar = nullptr;

    if (xml != nullptr) {
        vwin->ui = lazy_ui_manager_new();
        GtkActionGroup *group = gtk_action_group_new("Actions");
        gtk_action_group_set_translation_domain(group, "sikvo");
        action_group_add_entries(group, main_entries, n_main_entries(), vwin);
        offer_nist_suite_if_installed(group);
        // The group goes in before the menu description is added, because the description refers
        // to its actions by name.
        gtk_ui_manager_insert_action_group(vwin->ui, group, 0);
        // The manager holds its own reference by now, so the local one can go.
        g_object_unref(group);
        gtk_window_add_accel_group(GTK_WINDOW(vwin->toplevel),
                                   gtk_ui_manager_get_accel_group(vwin->ui));
        // Registered ahead of the menu bar, so that no menu can be filled without finish_main_menu
        // being told.
        lazy_ui_manager_on_fill(vwin->ui, finish_main_menu, nullptr);
        GError *gerr = nullptr;
        if (lazy_ui_manager_add_menubar(vwin->ui, xml, &gerr)) {
            // Comes after the menu bar, because packages attach their items to menus that must be
            // there first.
            maybe_add_packages_to_menus(vwin);
            menubar = lazy_ui_manager_top_widget(vwin->ui, "/menubar");
            if (menubar == nullptr) {
                fputs("/menubar widget is NULL!\n", stderr);
            } else {
                GtkWidget *dm = lazy_ui_manager_top_widget(vwin->ui, "/menubar/Data");
                if (dm == nullptr) {
                    fputs("/menubar/Data widget is NULL!\n", stderr);
                    // A missing Data menu counts as failure of the whole bar, so the function
                    // returns FALSE below.
                    menubar = nullptr;
                } else {
                    // Opening the Data menu refreshes the state of its variable labels item at
                    // that moment, so code that changes labels does not have to.
                    g_signal_connect(G_OBJECT(dm), "activate",
                                     G_CALLBACK(check_var_labels_state), vwin);
                }
            }
        } else {
            g_message("building menus failed: %s", gerr->message);
            g_error_free(gerr);
        }
        g_free(xml);
        lazy_ui_manager_watch(vwin->ui, vwin->toplevel, menubar);
    }
    if (menubar == nullptr) {
        return FALSE;
    }
    // The menu bar is kept as the viewer's toolbar, for code that needs to reach it through the
    // window record.
    vwin->toolbar = menubar;
    // When the window has a shared top row, the bar joins it; otherwise it gets a row of its own
    // in the main box.
    GtkWidget *topbox = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toplevel), "topbox");
    if (topbox != nullptr) {
        gtk_box_pack_start(GTK_BOX(topbox), menubar, TRUE, TRUE, 0);
    } else {
        GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_box_pack_start(GTK_BOX(hbox), menubar, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(vwin->vbox), hbox, FALSE, FALSE, 0);
    }
    return TRUE;
}

static gboolean workdir_label_click(GtkWidget *w, GdkEventButton *event, gpointer data)
{
    // A double click delivers more than one press, which is harmless: workdir_dialog1 raises the
    // dialog when it is already open.
    workdir_dialog1();
    return TRUE;
}

// Fixed column widths and row heights: a long series list is laid out
// without measuring every row.
static void set_varlist_fixed_sizes(GtkTreeView *view)
{
    // Widths at scale 1, multiplied by gui_scale: at 1.2 the first two columns get 72 and 192
    // pixels. The 0 marks the column that takes what is left. gui_scale must be set before this
    // runs, and sikvo_main does so.
    const int widths[] = {60, 160, 0};
    for (int i = 0; i < 3; i++) {
        GtkTreeViewColumn *col = gtk_tree_view_get_column(view, i);
        if (col == nullptr) {
            return;
        }
        gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
        if (widths[i] > 0) {
            gtk_tree_view_column_set_fixed_width(col, (int) (widths[i] * gui_scale));
            gtk_tree_view_column_set_resizable(col, TRUE);
        } else {
            gtk_tree_view_column_set_expand(col, TRUE);
        }
    }
    // GTK accepts fixed height mode only when each column has fixed sizing, so this comes after
    // the loop, and a missing column returns before it. Rows must then be equally tall.
    gtk_tree_view_set_fixed_height_mode(view, TRUE);
}

// Builds what lies below the menu bar: the line with the data file and working directory, the
// series list and the status line. It must run after make_main_menus, because the packing order
// sets the order on screen.
void make_main_window_layout(windata_t *vwin)
{
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    GtkWidget *dlabel = gtk_label_new(_(" No datafile loaded "));
    // Both labels are stored on the window by name, so that code which updates their text can find
    // them without a field in the viewer.
    g_object_set_data(G_OBJECT(vwin->toplevel), "dlabel", dlabel);
    gtk_box_pack_start(GTK_BOX(hbox), dlabel, FALSE, FALSE, 0);
    // A label has no window of its own and gets no clicks; the event box around it receives them
    // and shows the link cursor.
    GtkWidget *ebox = gtk_event_box_new();
    GtkWidget *wlabel = gtk_label_new("");
    gtk_container_add(GTK_CONTAINER(ebox), wlabel);
    gtk_widget_set_tooltip_text(ebox, _("Working directory: click to configure"));
    g_object_set_data(G_OBJECT(vwin->toplevel), "wlabel", wlabel);
    g_signal_connect(G_OBJECT(ebox), "button-press-event", G_CALLBACK(workdir_label_click), nullptr);
    g_signal_connect(G_OBJECT(ebox), "enter-notify-event", G_CALLBACK(show_link_cursor), nullptr);
    gtk_box_pack_end(GTK_BOX(hbox), ebox, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(box), hbox, FALSE, FALSE, 0);

    const char *titles[] = {_("ID #"), _("Variable name"), _("Descriptive label")};
    GType types[] = {G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING};
    // The three text columns are the series number, its name and its label. insert_varlist_row
    // writes them in this order, and iter_series_number reads the number back from column 0.
    vwin_add_list_box(vwin, GTK_BOX(box), 3, 0, types, titles, TRUE);
    if (vwin->listbox != nullptr) {
        set_varlist_fixed_sizes(GTK_TREE_VIEW(vwin->listbox));
        // Passes the first two targets alone: file names and series from a database window. Their
        // info values, 0 and 1, are what mdata_handle_drag tests.
        gtk_drag_dest_set(vwin->listbox, GTK_DEST_DEFAULT_ALL, sikvo_drag_targets, 2, GDK_ACTION_COPY);
        g_signal_connect(G_OBJECT(vwin->listbox), "drag-data-received",
                         G_CALLBACK(mdata_handle_drag), nullptr);
        g_signal_connect(G_OBJECT(vwin->listbox), "key-press-event",
                         G_CALLBACK(catch_mdata_key), vwin);
    }
    gtk_box_pack_start(GTK_BOX(vwin->vbox), box, TRUE, TRUE, 0);
    vwin->status = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(vwin->vbox), vwin->status, FALSE, TRUE, 0);
}

// ---- start-up and shut-down ----

static void resolve_db_name(const sikvo_options &o, char *dbname)
{
    // Turns the name given with --db into one that can be opened; dbname must hold MAXLEN bytes.
    // If no file is found, the name stays as built here, and the later open has to report it.
    g_strlcpy(dbname, o.optdb, MAXLEN);
    // Appends ".bin" when no known suffix occurs in the name and the 4 characters still fit:
    // "prices" becomes "prices.bin".
    if (!strstr(dbname, ".bin") && !strstr(dbname, ".rat") && !strstr(dbname, ".RAT") &&
        !strstr(dbname, ".bn7") && strlen(dbname) + 4 <= MAXLEN - 1) {
        strcat(dbname, ".bin");
    }
    // The name as given comes first, relative to the current folder. The program's own db folder
    // is tried second, and an absolute name is not looked for there.
    if (sikvo_test_fopen(dbname, "rb") != 0 && !g_path_is_absolute(dbname)) {
        char alt[MAXLEN];
        sikvo_build_path(alt, sikvo_home(), "db", dbname, NULL);
        if (sikvo_test_fopen(alt, "rb") == 0) {
            g_strlcpy(dbname, alt, MAXLEN);
        }
    }
}

static void maybe_hand_off(const char *filearg, const char *dbname)
{
    // Zero or less means that no earlier instance was found, and start-up goes on as usual.
    long pid = sikvo_prior_instance();
    if (pid <= 0) {
        return;
    }
    // With --single the question is skipped because of the short circuit. Otherwise a result of 0
    // keeps this process going, and other results try to pass the request on.
    if (options.optsingle || no_yes_dialog("sikvo", _("Start a new sikvo instance?")) != 0) {
        const char *name = *filearg ? filearg : dbname;
        std::string full = name;
        // The other process can have a different current folder, so a relative name is completed
        // here: "a.inp" started in /home/u is sent as "/home/u/a.inp". A leading ~ is left alone,
        // and an empty name is sent as it is.
        if (!full.empty() && full[0] != '~' && !g_path_is_absolute(full.c_str())) {
            gchar *cwd = g_get_current_dir();
            full = std::string(cwd) + "/" + full;
            g_free(cwd);
        }
        // Exits only when the request was delivered. If that failed, the function returns and this
        // instance opens the file itself.
        if (forward_open_request(pid, full.c_str())) {
            exit(EXIT_SUCCESS);
        }
    }
}

static void shut_down(void)
{
    // Runs after gtk_main has returned. The session goes first, while the model and the dataset
    // are still there.
    free_session(1);
    destroy_working_model(model);
    // The shared pointers are cleared as soon as their objects are gone, so a later step finds
    // null and not freed memory.
    model = nullptr;
    library_command_free();
    libsikvo_cleanup();
    if (data_status) {
        destroy_dataset(dataset);
        dataset = nullptr;
    }
    destroy_file_collections();
    destroy_gui_package_info();
    free_command_stack();
}

static bool open_display(void)
{
    // gtk_init_check reports a missing display through its result, where gtk_init would end the
    // program. That lets sikvo_main print its own message.
    bool ok = gtk_init_check(nullptr, nullptr) != 0;
    // The counterpart of display_gl_off at the top of sikvo_main; it runs whether or not the
    // display could be opened.
    display_gl_restore();
    return ok;
}

int sikvo_main(int argc, char **argv)
{
    // Has to come before GTK opens the display; open_display undoes it afterwards.
    display_gl_off();
    // The settings module reaches the window code through these hooks, so they are in place before
    // a setting can be read.
    sikvo_install_gui_hooks();
    win32_set_sikvodir();
    gui_nls_init();
    clear_tryfile();
    datafile[0] = scriptfile[0] = '\0';
    char dbname[MAXLEN] = "";

    char **uargv = utf8_arguments(argc, argv);
    // the parser takes the options it reads out of the array without
    // freeing them: every argument is freed from this copy
    std::vector<char *> owned(uargv, uargv + argc);
    // Frees through owned, not uargv: after parsing, uargv has lost the options that were read,
    // and freeing from it would leak those strings.
    auto free_arguments = [&] {
        for (char *a : owned) g_free(a);
        g_free(uargv);
    };
    // The parser lowers this count as it takes options out, so argc itself stays intact.
    int uargc = argc;
    GError *gerr = nullptr;
    if (!sikvo_parse_options(&uargc, &uargv, &options, &gerr)) {
        printf("%s\n", gerr->message);
        printf("%s\n", _("Run 'sikvo --help' to see the options."));
        g_error_free(gerr);
        free_arguments();
        return EXIT_FAILURE;
    }
    // The parser copies string options and filearg is an array in the structure, so nothing in
    // options points at the arguments any more.
    free_arguments();

    sikvo_win32_debug_init(options.optdebug);
    libsikvo_init();
    sikvo_set_gui_mode();
    // Gets ignore_rc because this is where the settings are brought in. It precedes --dump, which
    // prints them.
    sikvo_win32_init(options.optdebug, options.ignore_rc);

    // Both of these options finish without a display, so they work over a plain terminal
    // connection.
    if (options.optver) {
        gui_logo(nullptr);
        return EXIT_SUCCESS;
    }
    if (options.optdump) {
        dump_rc();
        return EXIT_SUCCESS;
    }
    if (!open_display()) {
        fputs("sikvo: cannot open the display\n", stderr);
        return EXIT_FAILURE;
    }

    // dbname serves three options, and the first one given wins: a local database, then a remote
    // one, then a package. The chain near the end of start-up tests them in the same order, so
    // name and opener match.
    if (options.optdb != nullptr) {
        resolve_db_name(options, dbname);
    } else if (options.optwebdb != nullptr) {
        g_strlcpy(dbname, options.optwebdb, MAXLEN);
    } else if (options.optpkg != nullptr) {
        g_strlcpy(dbname, options.optpkg, MAXLEN);
    }
    // With both language options given, English wins.
    if (options.opteng) {
        force_language(1);
        force_english_help();
    } else if (options.optbasque) {
        force_language(3);
    }

    // From here on a directory change made by the library also updates the list of folders and the
    // window's label.
    set_workdir_callback(note_working_dir);
    set_show_activity_func(gui_show_activity);
    gui_exec_callback_init();

    // Both objects are needed throughout the program, so a failure to make either one ends it
    // through noalloc.
    dataset = datainfo_new();
    model = allocate_working_model();
    if (dataset == nullptr || model == nullptr) {
        noalloc();
    }
    library_command_init();
    helpfile_init();
    session_init();
    init_fileptrs();

    // Asked before the window is made and before this process writes its pid, so a request that is
    // passed on leaves no trace on the screen. --new skips the question.
    if (!options.optnew) {
        maybe_hand_off(options.filearg, dbname);
    }
    if (*options.filearg) {
        // A name that begins with a dot is tied to the current folder at once: "./a.inp" in
        // /home/u becomes "/home/u/./a.inp". Other names are stored as given.
        if (options.filearg[0] == '.') {
            gchar *cwd = g_get_current_dir();
            gchar *full = g_build_filename(cwd, options.filearg, nullptr);
            set_tryfile(full);
            g_free(full);
            g_free(cwd);
        } else {
            set_tryfile(options.filearg);
        }
    }

    set_up_windows_look();
    write_pid_to_file();
    // Registered as an exit handler so that the pid file also goes when start-up ends through
    // exit, as in noalloc or a declined script dialog.
    atexit(delete_pid_from_file);
    set_fixed_font(nullptr, 1);
    sikvo_stock_icons_init();
    if (options.optnew) {
        set_main_winpos(GTK_WIN_POS_NONE);
    }

    mdata = sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
    if (mdata == nullptr) {
        noalloc();
    }
    // gui_scale comes from the program's own menu font when one is set, and from GTK's font
    // setting otherwise. The window size and the column widths below both depend on it, so it is
    // settled first.
    const char *appfont = get_app_fontname();
    if (appfont != nullptr && *appfont) {
        gui_scale = scale_from_font(appfont);
    } else {
        gchar *fontname = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-font-name", &fontname, nullptr);
        gui_scale = fontname ? scale_from_font(fontname) : 1.0f;
        g_free(fontname);
    }
    compute_main_window_size(gui_scale, swallow, gdk_screen_get_default(),
                             &mainwin_width, &mainwin_height);
    GtkWidget *win = mdata->toplevel;
    g_signal_connect(G_OBJECT(win), "configure-event", G_CALLBACK(mainwin_config), nullptr);
    // exit_check can still refuse to close the window. Once the window is really destroyed,
    // gtk_main_quit ends the loop and shut_down gets its turn.
    g_signal_connect(G_OBJECT(win), "delete-event", G_CALLBACK(exit_check), nullptr);
    g_signal_connect(G_OBJECT(win), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_window_set_default_size(GTK_WINDOW(win), mainwin_width, mainwin_height);

    if (!make_main_menus(mdata)) {
        return EXIT_FAILURE;
    }
    make_main_window_layout(mdata);
    // Data can already be present by now, so the list is filled before the window is first shown.
    if (dataset->v > 0) {
        populate_varlist();
    }
    set_app_font(nullptr, 1);
    vwin_add_winlist(mdata);
    add_mainwin_toolbar(mdata->vbox);
    // The console goes into the window before it is shown, so the user sees the final layout at
    // once.
    if (swallow) {
        sikvo_show_console(nullptr, mdata);
    }
    gtk_widget_show_all(win);
    // the window goes to the screen now, not after the work that follows
    gdk_display_flush(gtk_widget_get_display(win));
    // The label exists since make_main_window_layout; a directory chosen earlier in start-up
    // becomes visible here.
    set_workdir_label();
    add_files_to_menus();
    // The menus start in the state for no data. This has to precede the opening of files below, or
    // it would switch off what a successful open has just enabled.
    session_menu_state(FALSE);
    sample_menubar_state(FALSE);
    dataset_menubar_state(FALSE);

    // startup is TRUE, so an unreadable script leads to the offer of a new one.
    if (tryfile_is_set()) {
        open_tryfile(TRUE, FALSE);
    }
    if (options.optdb != nullptr) {
        open_named_db_index(dbname);
    } else if (options.optwebdb != nullptr) {
        open_named_remote_db_index(dbname);
    } else if (options.optpkg != nullptr) {
        edit_specified_package(dbname);
    }
    // Other instances may send their file names from here on. By now the window and its list are
    // complete, so a request can be served at once.
    install_open_handler();
    // Uses the original argv[0], as the converted copies were freed after parsing.
    record_sikvo_binary_path(argv[0]);
    gtk_main();

    shut_down();
    sikvo_options_free(&options);
    return 0;
}

// ---- main window and series list ----

namespace {

// populate_varlist runs on each refresh of the list. These two flags keep connect_varlist_handlers
// from connecting the same handlers again, which would make one click act several times.
bool varlist_selection_connected = false;
bool varlist_click_connected = false;
// Fetched at the first paste and kept; GTK owns the clipboard object, so it is not freed.
GtkClipboard *mdata_clipboard = nullptr;

// "N" of a panel dummy name: plain decimal above 1, nothing after it.
bool panel_dummy_index_ok(const char *s)
{
    // "2" and "12" pass. An empty text, "02" and "2a" do not, and neither does "1", because number
    // 1 is the series under which the others are nested.
    if (*s < '1' || *s > '9') {
        return false;
    }
    for (const char *p = s; *p; p++) {
        if (!g_ascii_isdigit(*p)) {
            return false;
        }
    }
    return strcmp(s, "1") != 0;
}

// Where each series sits in the series list, as last filled: enough to
// tell whether a refresh only has to add rows for new series.
struct varlist_row {
    // Copies, not pointers into the dataset: a renamed or relabelled series has to differ from
    // what the list shows.
    std::string name, label;
    int parent = -1; // series the row is nested under, -1 top level, -2 hidden
    // Compares all that a refresh depends on: a change of name, label or nesting makes the rows
    // unequal and leads to a full refill.
    bool operator==(const varlist_row &o) const
    {
        return parent == o.parent && name == o.name && label == o.label;
    }
};

// model is compared but holds no reference. The iterators in top stay valid between refreshes
// because a GtkTreeStore keeps them valid as long as the row exists; slots of nested or hidden
// series hold no usable iterator.
struct varlist_state {
    GtkTreeModel *model = nullptr;
    std::vector<varlist_row> rows; // by series number
    std::vector<GtkTreeIter> top;  // rows at top level, by series number
};

// What the main list shows now. It has to be replaced or reset whenever the store is changed,
// since later appends trust it.
varlist_state varlist_filled;

// Finds series by name in one pass instead of a scan per nested row.
class series_finder {
  public:
    // Returns the series number, or -1 for an unknown name. The index is built at the first call
    // and does not follow later changes, so varlist_layout makes a new finder for each pass.
    int find(const char *name)
    {
        if (index_.empty()) {
            // Runs downwards so that, should a name occur twice, the lower number is written last
            // and wins. Series 0, the constant, is left out and cannot become a parent.
            for (int i = dataset->v - 1; i > 0; i--) {
                index_[dataset->varname[i]] = i;
            }
        }
        auto it = index_.find(name);
        return it != index_.end() ? it->second : -1;
    }

  private:
    std::unordered_map<std::string, int> index_;
};

// Proposes a parent and leaves the final decision to varlist_layout. Lags and dummies made from a
// series use the recorded parent name; panel dummies go by their own names.
int varlist_parent(int i, series_finder &names)
{
    if (i == 0) {
        return -1;
    }
    if (series_get_lag(dataset, i) != 0 || series_get_transform(dataset, i) == DUMMIFY) {
        const char *p = series_get_parent_name(dataset, i);
        return p != nullptr && *p != '\0' ? names.find(p) : -1;
    }
    const char *name = dataset->varname[i];
    // "dt_5" goes under "dt_1" and "du_3" under "du_1". "dt_1" itself fails the number test and
    // stays at the top level.
    if (strncmp(name, "dt_", 3) == 0 && panel_dummy_index_ok(name + 3)) {
        return names.find("dt_1");
    }
    if (strncmp(name, "du_", 3) == 0 && panel_dummy_index_ok(name + 3)) {
        return names.find("du_1");
    }
    return -1;
}

// A series is nested only under an earlier series that is itself at the
// top level.
std::vector<varlist_row> varlist_layout(void)
{
    std::vector<varlist_row> rows((size_t) dataset->v);
    series_finder names;
    for (int i = 0; i < dataset->v; i++) {
        varlist_row &r = rows[(size_t) i];
        r.name = dataset->varname[i];
        // A missing label is stored as empty text, so the comparison with the old rows and the
        // store both get a proper string.
        const char *label = dataset->varinfo[i]->label;
        r.label = label != nullptr ? label : "";
        // A hidden series keeps its slot, which keeps the index equal to the series number, but -2
        // stops the fill functions from making a row for it.
        if (series_is_hidden(dataset, i)) {
            r.parent = -2;
            continue;
        }
        int p = varlist_parent(i, names);
        // Series are handled in ascending order, so with p < i the parent's own place is already
        // settled. If x is series 1 and its lag is series 2, series 2 gets parent 1; a series
        // derived from series 2 stays at the top, so the tree has two levels.
        bool nests = p > 0 && p < i && rows[(size_t) p].parent == -1;
        r.parent = nests ? p : -1;
    }
    return rows;
}

// pos 0 puts the row first among its siblings and -1 puts it last; a null parent means the top
// level. Values are set in the same call as the insertion, so the model never shows an empty row.
void insert_varlist_row(GtkTreeStore *store, GtkTreeIter *iter, GtkTreeIter *parent, int pos,
                        int i, const varlist_row &r)
{
    char id[16];
    snprintf(id, sizeof id, "%d", i);
    gtk_tree_store_insert_with_values(store, iter, parent, pos, 0, id, 1, r.name.c_str(), 2,
                                      r.label.c_str(), -1);
}

// Rows are prepended from the last series back: a tree store finds the
// position of every row it adds by walking its earlier siblings, so
// adding at the front keeps a wide dataset linear.
void fill_varlist_store(GtkTreeStore *store, varlist_state &st)
{
    // Two passes, because a nested row needs its parent's iterator, and the parent, having the
    // lower number, would come later when walking backwards. With series 2 under series 1, the
    // first pass adds 3, 1 and 0, and the second puts 2 under 1.
    const int n = (int) st.rows.size();
    st.top.assign((size_t) n, GtkTreeIter{});
    for (int i = n - 1; i >= 0; i--) {
        if (st.rows[(size_t) i].parent == -1) {
            insert_varlist_row(store, &st.top[(size_t) i], nullptr, 0, i, st.rows[(size_t) i]);
        }
    }
    for (int i = n - 1; i >= 0; i--) {
        int p = st.rows[(size_t) i].parent;
        // Skips both -1, done in the first pass, and -2, hidden.
        if (p >= 0) {
            GtkTreeIter iter;
            insert_varlist_row(store, &iter, &st.top[(size_t) p], 0, i, st.rows[(size_t) i]);
        }
    }
}

// Adds the rows of series from "first" on, at the end of their level.
void append_varlist_rows(GtkTreeStore *store, varlist_state &st, int first)
{
    // resize leaves the iterators of the earlier rows in place, so a new series can be nested
    // under an old one. One ascending pass is enough here, since a parent has a lower number than
    // its child.
    st.top.resize(st.rows.size());
    for (int i = first; i < (int) st.rows.size(); i++) {
        int p = st.rows[(size_t) i].parent;
        if (p == -1) {
            insert_varlist_row(store, &st.top[(size_t) i], nullptr, -1, i, st.rows[(size_t) i]);
        } else if (p >= 0) {
            GtkTreeIter iter;
            insert_varlist_row(store, &iter, &st.top[(size_t) p], -1, i, st.rows[(size_t) i]);
        }
    }
}

// Number of rows already in the list that still describe the dataset,
// when the dataset only grew since the list was filled; -1 otherwise.
int varlist_kept_rows(GtkTreeModel *model, const std::vector<varlist_row> &rows)
{
    // The old rows must be an exact prefix of the new ones. With 40 rows listed and 42 now, the
    // result is 40 when the first 40 agree. A deleted, renamed or rearranged series gives -1, as
    // does a list not filled yet.
    const varlist_state &old = varlist_filled;
    if (old.model != model || old.rows.empty() || old.rows.size() > rows.size()) {
        return -1;
    }
    if (!std::equal(old.rows.begin(), old.rows.end(), rows.begin())) {
        return -1;
    }
    return (int) old.rows.size();
}

int iter_series_number(GtkTreeModel *model, GtkTreeIter *iter)
{
    // Column 0 holds the number as text, and gtk_tree_model_get returns a copy that has to be
    // freed. The row's position would not do instead, because nested and hidden series shift it.
    gchar *id = nullptr;
    gtk_tree_model_get(model, iter, 0, &id, -1);
    int n = id != nullptr ? atoi(id) : 0;
    g_free(id);
    return n;
}

// Position (from 1) of the top-level row of the active series, 0 if none.
int active_row_position(GtkTreeModel *model)
{
    GtkTreeIter iter;
    if (!gtk_tree_model_get_iter_first(model, &iter)) {
        return 0;
    }
    int pos = 0;
    // Steps on before the first comparison, so the constant in row 0 is skipped and the count
    // starts at 1. Nested rows are not visited; an active series among them gives 0.
    while (gtk_tree_model_iter_next(model, &iter)) {
        pos++;
        if (iter_series_number(model, &iter) == mdata->active_var) {
            return pos;
        }
    }
    return 0;
}

// Puts the selection back on the row at the remembered position, or on
// the last row when the list became shorter.
void restore_varlist_selection(GtkTreeView *view, int pos)
{
    GtkTreeModel *model = gtk_tree_view_get_model(view);
    GtkTreeIter iter;
    bool have = gtk_tree_model_get_iter_first(model, &iter);
    int number = 1, at = 0;
    // No remembered row: the first series after the constant is selected, if the list has one.
    if (have && pos == 0) {
        have = gtk_tree_model_iter_next(model, &iter);
        at = 1;
    } else if (have) {
        number = pos;
        for (int k = 1; k <= pos; k++) {
            // Tries the step on a copy, since a failed gtk_tree_model_iter_next leaves its
            // iterator invalid. With rows 0 to 2 and pos 3, the third step fails and iter still
            // stands on row 2, which is then selected.
            GtkTreeIter next = iter;
            if (!gtk_tree_model_iter_next(model, &next)) {
                number = k;
                break;
            }
            iter = next;
            at = k;
        }
    }
    mdata->active_var = number;
    // the constant is never selected, also when it is the only row
    if (have && at > 0) {
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(view), &iter);
    }
    if (dataset->v > 1) {
        char path[16];
        snprintf(path, sizeof path, "%d", number);
        GtkTreePath *tp = gtk_tree_path_new_from_string(path);
        GtkTreeIter probe;
        // Looks the path up first, so that the cursor moves only to a row that exists.
        if (gtk_tree_model_get_iter(model, &probe, tp)) {
            gtk_tree_view_set_cursor(view, tp, nullptr, FALSE);
        }
        gtk_tree_path_free(tp);
    }
}

void connect_varlist_handlers(GtkTreeView *view)
{
    // Connected after the first fill and selection, so these handlers do not run for a list that
    // is still being built.
    if (!varlist_selection_connected) {
        g_signal_connect(G_OBJECT(gtk_tree_view_get_selection(view)), "changed",
                         G_CALLBACK(check_varmenu_state), mdata);
        g_signal_connect(G_OBJECT(view), "cursor-changed", G_CALLBACK(mdata_avoid_zero), nullptr);
        varlist_selection_connected = true;
    }
    if (!varlist_click_connected) {
        // The order counts: for the right button main_popup_handler returns TRUE, which ends the
        // signal before main_varclick sees it.
        g_signal_connect(G_OBJECT(view), "button-press-event", G_CALLBACK(main_popup_handler), mdata);
        g_signal_connect(G_OBJECT(view), "button-press-event", G_CALLBACK(main_varclick), mdata);
        varlist_click_connected = true;
    }
}

} // namespace

void clear_varlist(GtkWidget *widget)
{
    // The remembered rows go together with the store's rows. If they stayed, the next
    // populate_varlist could take them for listed and append to an empty store.
    varlist_filled = varlist_state();
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(widget));
    // Also accepts a view with a flat list store; other models are left as they are.
    if (GTK_IS_TREE_STORE(model)) {
        gtk_tree_store_clear(GTK_TREE_STORE(model));
    } else if (GTK_IS_LIST_STORE(model)) {
        gtk_list_store_clear(GTK_LIST_STORE(model));
    }
}

void populate_varlist(void)
{
    if (mdata == nullptr || mdata->listbox == nullptr || dataset == nullptr) {
        return;
    }
    if (dataset->varname == nullptr) {
        // cleared data keep their counts but no series
        clear_varlist(mdata->listbox);
        return;
    }
    GtkTreeView *view = GTK_TREE_VIEW(mdata->listbox);
    GtkTreeModel *model = gtk_tree_view_get_model(view);
    // Read before the store changes, as it searches the rows that are still shown.
    int pos = active_row_position(model);
    std::vector<varlist_row> rows = varlist_layout();
    // Compared before varlist_filled.rows is replaced below; afterwards the old rows are gone and
    // the two would always match.
    int kept = varlist_kept_rows(model, rows);
    varlist_filled.model = model;
    varlist_filled.rows = std::move(rows);
    GtkTreeStore *store = GTK_TREE_STORE(model);
    // With 40 rows kept, a dataset of 42 has 2 added in place, or none if nothing is new. A growth
    // of 100 or more, or rows that differ, leads to the full refill, where prepending avoids the
    // walk along earlier siblings.
    if (kept >= 0 && (int) varlist_filled.rows.size() - kept < 100) {
        append_varlist_rows(store, varlist_filled, kept);
    } else {
        // filled detached from the view: no per-row redraw or selection work
        g_object_ref(model);
        // The view drops its reference to the model here; the one taken just before keeps the
        // store alive until it is attached again.
        gtk_tree_view_set_model(view, nullptr);
        gtk_tree_store_clear(store);
        fill_varlist_store(store, varlist_filled);
        gtk_tree_view_set_model(view, model);
        g_object_unref(model);
    }
    restore_varlist_selection(view, pos);
    connect_varlist_handlers(view);
    variable_menu_state(TRUE);
}

void mdata_select_last_var(void)
{
    GtkTreeView *view = GTK_TREE_VIEW(mdata->listbox);
    GtkTreeModel *model = gtk_tree_view_get_model(view);
    // With a null parent this counts the top-level rows, so nested rows are not considered.
    int n = gtk_tree_model_iter_n_children(model, nullptr);
    GtkTreeIter iter;
    if (n > 0 && gtk_tree_model_iter_nth_child(model, &iter, nullptr, n - 1)) {
        GtkTreeSelection *sel = gtk_tree_view_get_selection(view);
        // The list allows several selected rows, so the old selection has to be removed
        // explicitly.
        gtk_tree_selection_unselect_all(sel);
        gtk_tree_selection_select_iter(sel, &iter);
    }
}

int mdata_selection_count(void)
{
    return vwin_selection_count(mdata, nullptr);
}

// Gives a series number only when exactly one row is selected. With none or several the result is
// 0, and mdata->active_var is set to 0 as well, so the two agree.
int mdata_active_var(void)
{
    int row = 0;
    if (vwin_selection_count(mdata, &row) != 1) {
        row = 0;
    }
    mdata->active_var = row;
    return row;
}

int n_ok_series(void)
{
    int n = 0;
    if (dataset != nullptr) {
        // Starts at 1 because series 0 is the constant; hidden series are not counted. Without a
        // dataset the result is 0.
        for (int i = 1; i < dataset->v; i++) {
            n += !series_is_hidden(dataset, i);
        }
    }
    return n;
}

void check_varmenu_state(GtkTreeSelection *select, windata_t *vwin)
{
    // Without a menu bar there are no items whose state could be set.
    if (vwin->ui == nullptr) {
        return;
    }
    int row = 0;
    int count = vwin_selection_count(vwin, &row);
    // The active series follows a single selected row other than the constant. With several rows
    // or none it keeps its last value, while the menu items for one series are switched off.
    if (count == 1 && row > 0) {
        vwin->active_var = row;
        maybe_reset_varinfo_dialog();
    }
    variable_menu_state(count == 1);
}

void mdata_avoid_zero(GtkTreeView *view, gpointer p)
{
    GtkTreePath *path = nullptr;
    gtk_tree_view_get_cursor(view, &path, nullptr);
    // Keeps the cursor off the constant. The depth test matters because a nested row such as 3:0
    // also ends in index 0.
    if (path != nullptr && gtk_tree_path_get_depth(path) == 1 &&
        gtk_tree_path_get_indices(path)[0] == 0) {
        GtkTreePath *one = gtk_tree_path_new_from_string("1");
        GtkTreeIter iter;
        if (gtk_tree_model_get_iter(gtk_tree_view_get_model(view), &iter, one)) {
            // Moving the cursor emits the signal again; that inner call finds row 1 and does
            // nothing, so it ends there. If the constant is the only row, the cursor stays.
            gtk_tree_view_set_cursor(view, one, nullptr, FALSE);
        }
        gtk_tree_path_free(one);
    }
    // The path is a copy owned by the caller; GTK accepts null here, which is what an unset cursor
    // gives.
    gtk_tree_path_free(path);
}

static void popup_destroyed(GtkWidget *w, gpointer p)
{
    // Compares first, so that the end of an older menu does not clear the pointer to a newer one.
    if (mdata != nullptr && mdata->popup == w) {
        mdata->popup = nullptr;
    }
}

gboolean main_popup_handler(GtkWidget *widget, GdkEventButton *event, windata_t *vwin)
{
    if (event->button != 3) {
        return FALSE;
    }
    int row = 0;
    int count = vwin_selection_count(vwin, &row);
    if (vwin->popup != nullptr) {
        GtkWidget *old = vwin->popup;
        // Cleared before the old menu is destroyed, so its destroy handler finds no match and no
        // code can pick up a dying menu.
        vwin->popup = nullptr;
        gtk_widget_destroy(old);
    }
    // One selected row gets the menu for that series, several get the menu for a group, and none
    // gets no menu. What counts is the selection, not the row under the pointer.
    if (count == 1) {
        vwin->popup = build_var_popup(row);
    } else if (count > 1) {
        vwin->popup = build_selection_popup();
    }
    if (vwin->popup != nullptr) {
        gtk_menu_popup_at_pointer(GTK_MENU(vwin->popup), (GdkEvent *) event);
        g_signal_connect(G_OBJECT(vwin->popup), "destroy", G_CALLBACK(popup_destroyed), nullptr);
    }
    // TRUE keeps the tree view's own click handling from reducing a selection of several rows to
    // the one clicked.
    return TRUE;
}

static void mdata_text_received(GtkClipboard *clip, const gchar *text, gpointer data);

static void request_paste(void)
{
    if (mdata_clipboard == nullptr) {
        mdata_clipboard = gtk_widget_get_clipboard(mdata->toplevel, GDK_SELECTION_CLIPBOARD);
    }
    // Returns at once; the text arrives later in mdata_text_received, so callers cannot rely on
    // the data being there yet.
    gtk_clipboard_request_text(mdata_clipboard, mdata_text_received, nullptr);
}

static bool is_move_key(guint k)
{
    return k == GDK_KEY_Home || k == GDK_KEY_Up || k == GDK_KEY_Down || k == GDK_KEY_Page_Up ||
           k == GDK_KEY_Page_Down || k == GDK_KEY_End;
}

// Keys that work with or without data; -1 when the key is none of them.
static int mdata_common_key(guint k, bool ctrl, bool alt)
{
    // Combinations with Ctrl are tested before the bare letters. In the other order, Ctrl+C would
    // match the plain c and open the console instead of copying.
    if (ctrl && k == GDK_KEY_v) {
        request_paste();
    } else if (ctrl && k == GDK_KEY_c) {
        selected_series_to_clipboard();
    } else if (ctrl && swallow && (k == GDK_KEY_Page_Down || k == GDK_KEY_Tab)) {
        sikvo_console();
    } else if (k == GDK_KEY_F1) {
        display_text_help(nullptr, nullptr);
    } else if (k == GDK_KEY_g) {
        genr_callback();
    } else if (k == GDK_KEY_c) {
        sikvo_console();
    } else if (alt && k == GDK_KEY_x) {
        minibuf_callback();
    } else {
        return -1;
    }
    return TRUE;
}

// Keys that act on the selected series.
static gboolean mdata_series_key(guint k, windata_t *vwin)
{
    // r reloads the data whatever is selected, so it is handled before the selection is looked at.
    if (k == GDK_KEY_r) {
        refresh_data();
        return TRUE;
    }
    if (is_move_key(k)) {
        // FALSE hands the arrow and page keys to the tree view, which moves the cursor.
        return FALSE;
    }
    bool acts = k == GDK_KEY_e || k == GDK_KEY_F2 || k == GDK_KEY_t || k == GDK_KEY_Return ||
                k == GDK_KEY_Delete;
    if (!acts) {
        // Keys without a meaning here are swallowed, so they do not reach the tree view.
        return TRUE;
    }
    int row = 0;
    int count = vwin_selection_count(vwin, &row);
    // Return and Delete work on several series together. The editing and graph keys need exactly
    // one and do nothing otherwise.
    bool several = count > 1 && (k == GDK_KEY_Return || k == GDK_KEY_Delete);
    if (several) {
        if (k == GDK_KEY_Return) {
            display_selected(nullptr, vwin);
        } else {
            delete_selected_vars();
        }
        return TRUE;
    }
    // The constant has number 0 and cannot be edited, plotted or deleted from here.
    if (count != 1 || row <= 0) {
        return TRUE;
    }
    // Set before the action, because display_var gets the window and not the number.
    vwin->active_var = row;
    if (k == GDK_KEY_e || k == GDK_KEY_F2) {
        varinfo_dialog(row);
    } else if (k == GDK_KEY_t) {
        do_graph_var(row);
    } else if (k == GDK_KEY_Return) {
        display_var(nullptr, vwin);
    } else {
        delete_single_var(row);
    }
    return TRUE;
}

gboolean catch_mdata_key(GtkWidget *w, GdkEventKey *event, windata_t *vwin)
{
    guint k = event->keyval;
    // Passed on so that GTK goes on handling these keys itself.
    if (is_control_key(k)) {
        return FALSE;
    }
    bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    bool alt = (event->state & GDK_MOD1_MASK) != 0;
    // A result of -1 means the key was not one of the common ones; 0 or more is the handler's own
    // return value.
    int ret = mdata_common_key(k, ctrl, alt);
    if (ret >= 0) {
        return ret;
    }
    if (dataset == nullptr || dataset->v == 0) {
        // Without data the arrow keys still go to the list, and the remaining keys are stopped
        // before they can reach code that needs a series.
        return !is_move_key(k);
    }
    return mdata_series_key(k, vwin);
}

void mdata_handle_paste(void)
{
    request_paste();
}

static void mdata_text_received(GtkClipboard *clip, const gchar *text, gpointer data)
{
    // GTK delivers null when the clipboard holds no text or the request failed.
    if (text == nullptr) {
        return;
    }
    int append = 0;
    // A negative result means the user gave up. Otherwise append tells whether the text joins the
    // present data or replaces them.
    if (paste_data_dialog(&append) < 0) {
        return;
    }
    // Text that starts like an XML document gets the suffix of a data file, other text that of
    // plain text, so that it can be opened like a file from disk.
    const char *base = strncmp(text, "<?xml ", 6) == 0 ? "cliptmp.sdx" : "cliptmp.txt";
    gchar *fname = g_build_filename(sikvo_dotdir(), base, nullptr);
    GError *gerr = nullptr;
    // The length -1 means up to the terminating null. On failure nothing is opened and the data in
    // use stay as they are.
    if (!g_file_set_contents(fname, text, -1, &gerr)) {
        errbox(gerr->message);
        g_error_free(gerr);
        g_free(fname);
        return;
    }
    set_tryfile(fname);
    do_open_data(nullptr, append ? AppendData : OpenData);
    // The file is a carrier only and goes once do_open_data has returned, so the opener must be
    // done with it by then.
    sikvo_remove(fname);
    g_free(fname);
}

// Returns 0 with the name in fname, which needs room for TRYFILE_LEN bytes, or 1 for a drop that
// is not a usable file. The length test at the start also turns down a bare "file:".
int dropped_file_name(const char *text, char *fname)
{
    if (text == nullptr || strlen(text) < 6 || strncmp(text, "file:", 5) != 0) {
        return 1;
    }
    const char *p = text + 5;
    if (strncmp(text, "file:///", 8) == 0) {
        p = text + 8;
    } else if (strncmp(text, "file://", 7) == 0) {
        p = text + 7;
    }
    const char *cr = strchr(p, '\r');
    size_t len;
    // A URI list ends its lines with a carriage return and a newline. The name stops at the first
    // return, so of several dropped files just the first is used. A newline without a return is
    // refused.
    if (cr != nullptr) {
        len = (size_t) (cr - p);
    } else if (strchr(p, '\n') != nullptr) {
        return 1;
    } else {
        len = strlen(p);
    }
    if (len > TRYFILE_LEN - 1) {
        return 1;
    }
#ifndef G_OS_WIN32
    // the third slash of "file:///" is the root of an absolute path
    if (p == text + 8) {
        p--;
        len++;
        // Checked again because the slash added a byte to a length that was at most TRYFILE_LEN -
        // 1.
        if (len > TRYFILE_LEN - 1) {
            return 1;
        }
    }
#endif
    memcpy(fname, p, len);
    fname[len] = '\0';
    // Comes after the copy, as it works in place and the dropped text must not change.
    unescape_url(fname);
    return 0;
}

void mdata_handle_drag(GtkWidget *widget, GdkDragContext *context, gint x, gint y,
                       GtkSelectionData *data, guint info, guint time, gpointer p)
{
    // info is the number from sikvo_drag_targets: 1 is a series from this program and carries no
    // file name, 0 is a list of URIs.
    if (info == 1) {
        // a series dragged from a database window
        drag_import_db_series();
        return;
    }
    if (info != 0 || data == nullptr) {
        return;
    }
    const guchar *text = gtk_selection_data_get_data(data);
    char fname[TRYFILE_LEN];
    // Also covers a null text, which dropped_file_name refuses.
    if (dropped_file_name((const char *) text, fname) != 0) {
        return;
    }
    // These formats may be zip archives that the program can read, so they are exempt from the
    // test below. A zip archive with another suffix is turned down.
    bool own = has_suffix(fname, ".xlsx") || has_suffix(fname, ".ods") ||
               has_suffix(fname, ".sdxb") || has_suffix(fname, ".sikvo");
    if (own || !sikvo_is_pkzip_file(fname)) {
        set_tryfile(fname);
        // startup is FALSE here: a script that cannot be opened must not bring up the start-up
        // dialog, whose refusal ends the program.
        open_tryfile(FALSE, TRUE);
    } else {
        gdk_drop_reply(context, FALSE, time);
    }
}

void mdata_select_all(void)
{
    if (mdata != nullptr && mdata->listbox != nullptr) {
        gtk_tree_selection_select_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(mdata->listbox)));
    }
}

void mdata_select_list(void)
{
    // Answered before the dialog, which would have nothing to offer.
    if (n_user_lists() == 0) {
        warnbox(_("No lists are currently defined"));
        return;
    }
    char name[VNAMELEN] = "";
    if (select_list_dialog(name) < 0) {
        return;
    }
    const int *list = get_list_by_name(name);
    if (list == nullptr) {
        // The list belongs to the library and is not freed here.
        return;
    }
    GtkTreeView *view = GTK_TREE_VIEW(mdata->listbox);
    GtkTreeModel *model = gtk_tree_view_get_model(view);
    GtkTreeSelection *sel = gtk_tree_view_get_selection(view);
    gtk_tree_selection_unselect_all(sel);
    GtkTreeIter iter;
    if (!gtk_tree_model_get_iter_first(model, &iter)) {
        return;
    }
    int nsel = 0;
    // list[0] is the number of members, followed by the series numbers. The loop stops when that
    // many rows are selected and does not walk the rest of a long list. Stepping on first leaves
    // out the constant.
    while (nsel < list[0] && gtk_tree_model_iter_next(model, &iter)) {
        if (in_sikvo_list(list, iter_series_number(model, &iter))) {
            gtk_tree_selection_select_iter(sel, &iter);
            nsel++;
        }
    }
}

namespace {

// Carries the name from the dialog's callback back to make_list_from_main, which empties it before
// each dialog.
char new_list_name[VNAMELEN];

void name_new_list(GtkWidget *, edit_dialog_info *info)
{
    const gchar *name = edit_dialog_get_text(info);
    if (name == nullptr) {
        return;
    }
    // The name is stored and the dialog closed only when it is valid. A bad name resets the
    // dialog, so the user can try again.
    if (gui_validate_varname(name, TYPE_LIST, edit_dialog_get_window(info)) == 0) {
        g_strlcpy(new_list_name, name, VNAMELEN);
        edit_dialog_close(info);
    } else {
        edit_dialog_reset(info);
    }
}

} // namespace

void make_list_from_main(void)
{
    // The list is allocated for this function, which frees it at the end; null means there is
    // nothing to name.
    int *list = main_window_selection_as_list();
    if (list == nullptr) {
        return;
    }
    // Two series are shown as "(x y)"; for a longer list the prompt gives the first and the last,
    // as in "(x ... z)".
    const char *joiner = list[0] == 2 ? " " : " ... ";
    gchar *prompt = g_strdup_printf("%s\n (%s%s%s)", _("Enter name for list of series"),
                                    dataset->varname[list[1]], joiner,
                                    dataset->varname[list[list[0]]]);
    new_list_name[0] = '\0';
    int canceled = 0;
    // Blocks until the dialog is closed, so new_list_name is final when this returns.
    blocking_edit_dialog(0, "sikvo: name list", prompt, nullptr, name_new_list, new_list_name,
                         0, mdata->toplevel, &canceled);
    g_free(prompt);
    // Both tests are needed: the name is also empty when the dialog ended without an accepted
    // text.
    if (!canceled && new_list_name[0] != '\0') {
        int err = remember_list(list, new_list_name, nullptr);
        if (err) {
            gui_errmsg(err);
        } else {
            // The command log receives the list as a script command, recorded only after the list
            // was really stored, so that replaying the log gives the same result.
            char *lstr = sikvo_list_to_string(list, dataset, &err);
            lib_command_sprintf("list %s =%s", new_list_name, lstr != nullptr ? lstr : "");
            record_command_verbatim();
            g_free(lstr);
        }
    }
    g_free(list);
}

int gui_restore_sample(dataset_record *dset)
{
    int err = 0;
    // Without loaded data there is nothing to restore, and the result is 0, not an error.
    if (dset != nullptr && dset->Z != nullptr) {
        err = restore_full_sample(dset, nullptr);
        if (err) {
            gui_errmsg(err);
        } else {
            // The menus and the session's changed mark follow success alone; after a failure the
            // sample is taken to be as it was.
            sample_related_menu_state();
            mark_session_changed();
        }
    }
    return err;
}

void sikvo_show_console(GtkAction *action, gpointer data)
{
    windata_t *cwin = sikvo_console();
    // With swallow on, the console's content is placed in the main window. The result is ignored:
    // when the pane is taken already, a second call changes nothing.
    if (swallow && cwin != nullptr) {
        mainwin_insert_vwin(cwin);
    }
}

int mainwin_insert_vwin(windata_t *vwin)
{
    // Returns 1 when the viewer was placed and 0 when there is no window, no pane or the second
    // half is occupied, so an existing occupant is not displaced.
    if (vwin == nullptr || mdata == nullptr || mdata->hpanes1 == nullptr ||
        gtk_paned_get_child2(GTK_PANED(mdata->hpanes1)) != nullptr) {
        return 0;
    }
    gtk_paned_pack2(GTK_PANED(mdata->hpanes1), vwin->vbox, TRUE, TRUE);
    // Halves the width last stored by mainwin_config or, before the window is shown, the one
    // computed in sikvo_main.
    gtk_paned_set_position(GTK_PANED(mdata->hpanes1), mainwin_width / 2);
    return 1;
}

void do_stop_script(GtkWidget *w, gpointer p)
{
    // Just raises a flag; running code has to look at it. clear_stop_script takes it back.
    set_user_stop(1);
}

// Returns 1 if a stop was pending and 0 if not. Reading it also resets it, so one click is
// reported once.
int clear_stop_script(PRN *prn)
{
    if (!get_user_stop()) {
        return 0;
    }
    if (prn != nullptr) {
        const char *msg = errmsg_get_with_default(ERR_WARNING_ONLY);
        const char *buf = sikvo_print_get_buffer(prn);
        // The message is added only if the output does not contain it yet, so a stop that was
        // already reported is not printed twice.
        if (buf == nullptr || msg == nullptr || strstr(buf, msg) == nullptr) {
            errmsg(ERR_WARNING_ONLY, prn);
        }
    }
    set_user_stop(0);
    return 1;
}

namespace {

// The label of a menu row named name, from row `from` on; -1 when none.
int find_menu_row(const char *name, int from)
{
    for (int i = from; i < (int) G_N_ELEMENTS(main_entries); i++) {
        // Rows without a callback are the headings of menus and submenus. Names of commands are
        // not found, so a path that ends in a command counts as invalid.
        if (main_entries[i].callback == nullptr && strcmp(main_entries[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

// Underscores mark the keyboard letter in menu labels and would look wrong in running text.
std::string without_underscores(const char *s)
{
    std::string out;
    for (; *s; s++) {
        if (*s != '_') {
            out += *s;
        }
    }
    return out;
}

} // namespace

// Returns a new string for the caller to free with g_free, or null when there is no readable form.
// With flag set, the text is translated as a single label and not looked up in the table.
char *user_friendly_menu_path(const char *path, int flag)
{
    if (flag) {
        if (path != nullptr && strcmp(path, "Analysis") == 0) {
            return g_strdup(without_underscores(_("_Analysis")).c_str());
        }
        return path != nullptr ? g_strdup(_(path)) : nullptr;
    }
    if (path == nullptr || strncmp(path, "MODELWIN/", 9) == 0) {
        return nullptr;
    }
    const char *p = path;
    // Different spellings of the main window's root are removed, so that the table search starts
    // with the name of a menu.
    if (strncmp(p, "/menubar/", 9) == 0) {
        p += 9;
    } else if (strncmp(p, "MAINWIN/", 8) == 0) {
        p += 8;
    } else if (*p == '/') {
        p++;
    }
    // Splits into at most three parts; a deeper path keeps its rest in the third, which then
    // matches no row.
    gchar **parts = g_strsplit(p, "/", 3);
    int counted = 0, matched = 0, row = 0;
    std::string out;
    for (int i = 0; parts[i] != nullptr; i++) {
        if (*parts[i] == '\0') {
            continue;
        }
        counted++;
        // The search goes on from the row last found, which relies on main_entries listing a
        // submenu after its menu. "MAINWIN/Model/TSModels" finds "_Model" and then "_Univariate
        // time series", giving "Model/Univariate time series" in English.
        int r = find_menu_row(parts[i], row);
        // Once a part has failed, matched falls behind and later parts are no longer accepted, so
        // a gap in the path cannot pass unnoticed.
        if (r >= 0 && matched == counted - 1) {
            row = r;
            matched++;
            if (!out.empty()) {
                out += "/";
            }
            out += _(main_entries[r].label);
        }
    }
    g_strfreev(parts);
    if (matched < counted) {
        fprintf(stderr, "Invalid menu path '%s' (matched = %d)\n", path, matched);
        return nullptr;
    }
    // The underscores are removed after translation, because translated labels carry marks of
    // their own.
    return g_strdup(without_underscores(out.c_str()).c_str());
}

// ---- row handlers of list windows ----

void listbox_select_row(GtkTreeSelection *selection, gpointer data)
{
    windata_t *vwin = static_cast<windata_t *>(data);
    GtkTreeModel *model = nullptr;
    GtkTreeIter iter;
    // Works for lists with a single selection, which is what gtk_tree_selection_get_selected
    // requires. With no row selected, active_var keeps its value.
    if (!gtk_tree_selection_get_selected(selection, &model, &iter)) {
        return;
    }
    GtkTreePath *path = gtk_tree_model_get_path(model, &iter);
    // Takes the row's index at the top level, unlike the main window's list, where active_var is a
    // series number. The indices belong to the path, so they are read before it is freed.
    vwin->active_var = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
}

gboolean listbox_double_click(GtkWidget *widget, GdkEventButton *event, windata_t *vwin)
{
    // GTK sends the single presses as well; these go on to the normal selection handling, so
    // active_var can be set before the action runs.
    if (event->type != GDK_2BUTTON_PRESS || event->button != 1) {
        return FALSE;
    }
    if (vwin->role == MAIN_WINDOW) {
        // The main list can be there without data, and then a double click has nothing to show.
        if (dataset != nullptr && dataset->n > 0) {
            display_var(nullptr, vwin);
        }
    } else if (vwin->role == LocalSpk) {
        spk_browser_double_click(vwin);
    } else if (vwin->role == DBNbrowse || vwin->role == DBN_CATEGORIES ||
               vwin->role == DBN_DATASETS || vwin->role == DBN_SERIES) {
        dbnomics_open_row(vwin);
    } else if (vwin->role == DisplayDataFiles || vwin->role == DisplayScripts) {
        browser_double_click(vwin);
    } else if (vwin->role == NativeDB) {
        open_db_index(widget, vwin);
    } else if (vwin->role == NATIVE_DB_INDEX || vwin->role == PCGIVE_DB_INDEX || vwin->role == RATS_DB_INDEX ||
               vwin->role == REMOTE_DB_INDEX) {
        display_db_series(vwin);
    } else if (vwin->role == RemoteDB) {
        open_remote_db_index(widget, vwin);
    }
    // the other lists act through their buttons and menus
    return FALSE;
}

gboolean listbox_drag(GtkWidget *listbox, GdkEventMotion *event, gpointer data)
{
    // The row of the previous motion event, kept between calls and owned here. It saves rebuilding
    // the selection while the pointer stays within one row.
    static GtkTreePath *lastpath = nullptr;
    GdkModifierType state = (GdkModifierType) event->state;
    int x = (int) event->x, y = (int) event->y;
    // A hint event says that the pointer moved but need not carry its latest position, so position
    // and buttons are asked for. Asking also lets GDK send the next hint.
    if (event->is_hint) {
        GdkSeat *seat = gdk_display_get_default_seat(gdk_window_get_display(event->window));
        gdk_window_get_device_position(event->window, gdk_seat_get_pointer(seat), &x, &y, &state);
    }
    if (!(state & GDK_BUTTON1_MASK)) {
        return FALSE;
    }
    GtkTreeView *view = GTK_TREE_VIEW(listbox);
    GtkTreePath *path = nullptr;
    if (!gtk_tree_view_get_path_at_pos(view, x, y, &path, nullptr, nullptr, nullptr)) {
        return FALSE;
    }
    // The row where the drag began, stored on the widget under this name. Without it there is no
    // range to select.
    GtkTreePath *anchor = (GtkTreePath *) g_object_get_data(G_OBJECT(listbox), "active_row");
    if (anchor != nullptr && (lastpath == nullptr || gtk_tree_path_compare(path, lastpath) != 0)) {
        GtkTreeSelection *sel = gtk_tree_view_get_selection(view);
        // The range is made anew from the anchor each time, so rows are released again when the
        // pointer moves back towards it.
        gtk_tree_selection_unselect_all(sel);
        gtk_tree_selection_select_range(sel, anchor, path);
    }
    if (lastpath != nullptr) {
        gtk_tree_path_free(lastpath);
    }
    // Ownership of path moves to lastpath, which is why it is not freed here; the next motion over
    // a row frees it.
    lastpath = path;
    return FALSE;
}
