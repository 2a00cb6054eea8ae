/* The integer codes shared by the core library and the programs: command
   indices (1 to 149), the GUI codes that continue that numbering (150 on),
   file-chooser actions, browser roles, option bits, error codes, type codes
   and the small enumerations that callers compare. */
#ifndef SIKVO_CODES_H
#define SIKVO_CODES_H
#include "sikvo/api.h"

/* Assigns the fixed integers by which the parser, the executor and the GUI refer to commands,
   windows, options, errors and types. It holds constants only, with no state or functions. Command
   indices, GUI codes, file-chooser actions and browser roles occupy successive ranges (1 to 149,
   150 to 302, 304 to 374, 377 to 395), so one int can carry a code from any of the four. The
   remaining groups each have their own numbering and overlap freely: 12 is BREAK, ERR_NO_MEMORY,
   TYPE_SERIES, SIKVO_JMULTI and ICON_GRAPH. A bare number therefore means something only together
   with the group it came from. */
SIKVO_API_BEGIN

/* Command indices: the index of a tuvik command word. The word decides, not
   the position; sikvo_command_word() and sikvo_command_number() convert. */
enum sikvo_command_index {
    /* Zero is kept free of any command, which lets sikvo_command_number() return it for a word
       that is not in the table. */
    CMD_NONE = 0,
    /* Only ADD has an explicit value; the names after it count up by one, so a name inserted in
       the middle renumbers everything behind it. The numbers in the margin are checkpoints for
       this count: ten names run from ADD to BIPROBIT, which puts BKW at 11. */
    ADD = 1, ADF, ANOVA, APPEND, AR, AR1, ARCH, ARIMA, BDS, BIPROBIT,
    BKW,        /* 11 */
    BREAK,      /* 12 */
    /* The order is not strictly alphabetical: BREAK comes before BOXPLOT here, and QUANTREG (109)
       before QLRTEST (110) further down. Sorting the names would change their indices, and a
       binary search by name over the indices would not work. */
    BOXPLOT,    /* 13 */
    CHOW, CLEAR, COEFFSUM, COINT, COINT2,
    CONTINUE,   /* 19 */
    CORR, CORRGM, CUSUM, DATA, DATASET, DELETE, DIFF, DIFFTEST,
    DISCRETE,   /* 28 */
    DPANEL, DUMMIFY, DURATION,
    ELIF,       /* 32 */
    ELSE,       /* 33 */
    END,        /* 34 */
    ENDIF,      /* 35 */
    ENDLOOP,    /* 36 */
    EQNPRINT,   /* 37 */
    EQUATION,   /* 38 */
    ESTIMATE,   /* 39 */
    EVAL,       /* 40 */
    FCAST, FLUSH,
    FOREIGN,    /* 43 */
    FRACTINT, FREQ,
    FUNC,       /* 46 */
    FUNCERR,    /* 47 */
    GARCH, GENR,
    GINI,       /* 50 */
    GMM, GNUPLOT,
    GRAPH,      /* 53 */
    GRAPHPG,
    HAUSMAN,    /* 55 */
    HECKIT, HELP,
    HFPLOT,     /* 58 */
    HSK, HURST,
    IF,         /* 61 */
    INCLUDE, INFO, INTREG, JOIN,
    KDPLOT,     /* 66 */
    KPSS,
    LABELS,     /* 68 */
    LAD, LAGS, LDIFF, LEVERAGE, LEVINLIN, LOGISTIC, LOGIT, LOGS, LOOP, MAHAL,
    MAKEPKG,    /* 79 */
    MARKERS,    /* 80 */
    MEANTEST,   /* 81 */
    MIDASREG, MLE, MODELTAB,
    MODPRINT,   /* 85 */
    MODTEST,
    MPI,        /* 87 */
    MPOLS, NEGBIN, NLS, NORMTEST, NULLDATA, OLS, OMIT, OPEN,
    ORTHDEV,    /* 96 */
    OUTFILE,    /* 97 */
    PANEL, PANPLOT,
    PANSPEC,    /* 100 */
    PCA, PERGM,
    PLOT,       /* 103 */
    POISSON, PRINT,
    PRINTF,     /* 106 */
    PROBIT, PVALUE, QUANTREG, QLRTEST, QQPLOT, QUIT,
    RENAME,     /* 113 */
    RESET, RESTRICT, RMPLOT, RUN, RUNS, SCATTERS, SDIFF,
    SET,        /* 121 */
    SETINFO, SETOBS,
    SETOPT,     /* 124 */
    SHELL,      /* 125 */
    SLEEP,      /* 126 */
    SMPL,
    SPEARMAN,   /* 128 */
    SQUARE, STDIZE, STORE, SUMMARY, SYSTEM,
    TABPRINT,   /* 134 */
    TEXTPLOT,   /* 135 */
    TOBIT, TSLS, VAR,
    VARLIST,    /* 139 */
    VARTEST,    /* 140 */
    VECM,
    VIF,        /* 142 */
    WLS, XCORRGM, XTAB,
    TSPLOTS,    /* 146 */
    /* The last three names stand outside the alphabetical run, at 147 to 149, so they leave the
       indices before them unchanged. The range is full at SETMISS: one more name here would take
       150 and push NC to 151, into the values of the executor markers and GUI codes below. */
    SPRINTF,    /* 147 */
    PKG,        /* 148 */
    SETMISS,    /* 149 */
    /* Follows the last name automatically, so an array of NC entries has a slot for each index
       from 0 to 149, and valid commands satisfy 0 < ci < NC. */
    NC          /* 150: one past the last command index */
};

/* Executor markers passed in a command record's index (never command words). */
enum {
    /* This value equals NC and VSETMISS, and the next equals GSETMISS. The overlap does no harm as
       long as GUI codes stay out of command records. Both markers are positive, so a test for ci <
       0 does not catch them, and they lie outside the range for which sikvo_command_word() has a
       word. */
    CMD_INCLUDE_DONE = 150,  /* continue after leaving an included file */
    CMD_LOOP_DUE = 151,      /* a compiled loop is due */
    CMD_COMMENT = -2         /* a comment line; any index < 0 executes nothing */
};

/* GUI codes: GUI-only actions, dialog kinds, estimator variants, window
   roles and help topics. They are never passed to the core as commands. */
enum sikvo_gui_code {
    /* Values are written out from here on, so adding or removing a name does not shift its
       neighbours. The numbering has gaps, such as 152, 155 and 162, so a loop over the range meets
       values without a name. */
    VSETMISS = 150, GSETMISS = 151, SMPLBOOL = 153, SMPLRAND = 154,
    VarSummary = 156, SUMMARY_ALL = 157, SUMMARY_SELECTED = 158, CORR_ALL = 159,
    GENRAND = 160, GENSEED = 161, ExportData = 163, MODEL_GENR = 165,
    TSPlot = 166, ScatterPlot = 167, ImpulsePlot = 168, FactorPlot = 169,
    FrischPlot = 170, GR_BOX = 171, GR_FBOX = 172, ThreeDPlot = 173,
    Fsummary = 174, DataCompact = 175, DataExpand = 176, TDISAGG = 177,
    COEFF_INTERVALS = 178, COVAR_MATRIX = 179, STAT_TABLE = 180,
    HTEST_OUTPUT = 181, TRAMO_VIEW = 182, X13_VIEW = 183, SERIES_VIEW = 184,
    MODEL_WINDOW = 185, CMDLOG_VIEW = 186, DATA_DISPLAY = 187,
    SCRIPT_VIEW = 188, FILE_VIEW = 189, MODELTAB_VIEW = 190,
    PKG_INFO_VIEW = 191, PKG_CODE_VIEW = 192, PKG_SAMPLE_VIEW = 193,
    BUNDLE_VIEW = 194, MATRIX_VIEW = 195, DBNOMICS_DATA = 196,
    TEXT_FILE_VIEW = 197, LICENSE_VIEW = 198, BIBITEM_VIEW = 199,
    FUNC_SIGNATURE = 200, DBNOMICS_SEARCH = 201, SCRIPT_OUTPUT = 204,
    FUNC_OUTPUT = 205, CONSOLE = 206, DATA_DESCRIPTION_EDIT = 207,
    TUVIK_SCRIPT_EDIT = 208, SESSION_NOTES_EDIT = 209, PKG_CODE_EDIT = 210,
    PKG_SAMPLE_EDIT = 211, PKG_HELP_EDIT = 212, PKG_GUI_HELP_EDIT = 213,
    GNUPLOT_SCRIPT_EDIT = 214, R_SCRIPT_EDIT = 215, OX_SCRIPT_EDIT = 216,
    OCTAVE_SCRIPT_EDIT = 217, PYTHON_SCRIPT_EDIT = 218,
    STATA_SCRIPT_EDIT = 219, JULIA_SCRIPT_EDIT = 220,
    DYNARE_SCRIPT_EDIT = 221, LPSOLVE_SCRIPT_EDIT = 222,
    X13_SPEC_EDIT = 223, SPEC_FILE_EDIT = 224, CMD_HELP = 226,
    GUI_HELP = 227, FUNC_HELP = 228, CMD_HELP_EN = 229, GUI_HELP_EN = 230,
    FUNC_HELP_EN = 231, DENSITY = 232, NAME_FIRST_VAR = 233, HCCME = 234,
    VAR_IRF_VIEW = 235, VAR_DECOMP_VIEW = 236, IRFBOOT = 237,
    GUI_HTEST = 238, GUI_HTEST_NP = 239, RESTRICT_MODEL = 240,
    RESTRICT_SYSTEM = 241, RESTRICT_VECM = 242, ConfEllipse = 243,
    LAGS_DIALOG = 244, MINIBUF = 245, ALAGSEL = 246, VLAGSEL = 247,
    VarOmit = 248, DEFINE_LIST = 249, MATRIX_FROM_SERIES = 250,
    PANEL_WLS = 251, FE_LOGISTIC = 252, PANEL_MODE = 253, TS_TO_PANEL = 254,
    MultiTS = 255, CUSUMSQ = 257, PANEL_B = 258, IMPORT_LOG = 259,
    BOOTSTRAP = 260, TRANSPOS = 261, DATASORT = 262, WORKDIR = 263,
    DFGLS = 264, FIT_RESID_VIEW = 265, ADDLINE = 266, CURVE = 267,
    OLOGIT = 268, MLOGIT = 269, OPROBIT = 270, REPROBIT = 271,
    IV_LIML = 272, IV_GMM = 273, BFGS_CONFIG = 274, COUNTMOD = 275,
    KUPOD = 276, KUPOD_ADVANCED = 277, KUPOD_COEFF_PLOT = 278,
    BWFILTER = 279, POLYWEIGHTS = 280, EMA_FILTER = 281, X13A = 282,
    MAILER = 283, LOESS = 284, NADARWAT = 285, SPREADSHEET = 286,
    CLUSTER = 287, GUI_FUNCS = 288, MENU_ATTACH = 289, DAILY_PURGE = 290,
    PKG_BUILD_REPORT = 291, DATA_FILES = 292, PKG_DEPENDS = 293,
    PKG_ASSIGN = 294, SCRIPT_EDITOR = 295, MIDAS_LIST = 296,
    MIDAS_PARM = 297, PACKAGES = 298, DBNOMICS = 299, MAPS = 300,
    MDHELP = 301, KALMAN = 302
};

/* File-chooser action codes. */
enum sikvo_fsel_code {
    /* Related actions are not always adjacent: EXPORT_OCTAVE to EXPORT_SDXB run from 323 to 331,
       but EXPORT_GEOJSON is 363. A range test for exports would miss it. */
    OpenData = 304, RATSDB = 305, PcGiveDB = 306, OPEN_SCRIPT = 307,
    AppendData = 308, OPEN_SESSION = 309, AddMarkers = 310, ADD_LABELS = 311,
    PLOTBARS_FILE = 312, OPEN_SPK = 313, OPEN_SPEC = 314, OPEN_ANY = 315,
    UPLOAD_PKG = 317, INSTALL_PKG = 318, SAVE_DATA_AUTO = 320,
    SAVE_DATA = 321, SaveDataAs = 322, EXPORT_OCTAVE = 323, EXPORT_R = 324,
    EXPORT_CSV = 325, EXPORT_PCGIVE = 326, EXPORT_STATA = 327,
    EXPORT_JMULTI = 328, EXPORT_DB = 329, EXPORT_SDX = 330,
    EXPORT_SDXB = 331, COPY_CSV = 332, SAVE_TEX = 334, SAVE_RTF = 335,
    SAVE_TEXT = 336, SAVE_SCRIPT = 337, SAVE_OUTPUT = 338,
    SAVE_SESSION = 339, SAVE_GRAPH = 340, SAVE_GRAPHIC = 341,
    SAVE_GNUPLOT = 342, SAVE_R_SCRIPT = 343, SAVE_OX = 344,
    SAVE_OCTAVE = 345, SAVE_PYTHON = 346, SAVE_STATA = 347,
    SAVE_JULIA = 348, SAVE_DYNARE = 349, SAVE_LPSOLVE = 350,
    SAVE_SPEC = 351, SAVE_X13_SPEC = 352, SAVE_HELP_TEXT = 353,
    SAVE_CONSOLE = 354, SAVE_SESSION_CMDS = 355, SAVE_SPK = 356,
    SAVE_SPK_AS_SCRIPT = 357, SAVE_BOOT_DATA = 358, SAVE_MARKERS = 359,
    SAVE_LABELS = 360, SAVE_SPK_SPEC = 361, SAVE_SPK_ZIP = 362,
    EXPORT_GEOJSON = 363, STORE_GEOJSON = 364, EDIT_SPK_LIST = 366,
    SET_PATH = 367, SET_PROG_PATH = 368, SET_WORKDIR = 369,
    SET_SPK_DIR = 370, SET_DB_DIR = 371, SELECT_FILE = 372,
    SELECT_PDF = 373, SAVE_FILE = 374
};

/* Browser and main-window roles. */
enum sikvo_browser_code {
    DisplayDataFiles = 377, DisplayScripts = 378, LocalSpk = 379,
    RemoteSpk = 380, NativeDB = 381, RemoteDB = 382, DBNbrowse = 383,
    DBN_CATEGORIES = 384, DBN_NODE = 385, DBN_DATASETS = 386,
    REMOTE_DATA_PKGS = 387, NATIVE_DB_INDEX = 388, RATS_DB_INDEX = 389,
    PCGIVE_DB_INDEX = 390, REMOTE_DB_INDEX = 391, DBN_SERIES = 392,
    Addons = 393, PKG_REGISTRY = 394, MAIN_WINDOW = 395
};

/* Command options: bit n stands for option letter A+n. */
typedef unsigned int sikvo_opt;
/* The fixed underlying type matches sikvo_opt, so flags joined with | stay unsigned and can be
   stored in a sikvo_opt without a cast. */
enum : unsigned int {
    OPT_NONE = 0,
    /* Each letter has its own bit, so options combine by OR and are tested by AND: OPT_A | OPT_C
       is 1 + 4 = 5. What a bit means depends on the command, since sikvo_register_options() ties
       words to bits per command index. */
    OPT_A = 1u << 0,  OPT_B = 1u << 1,  OPT_C = 1u << 2,  OPT_D = 1u << 3,
    OPT_E = 1u << 4,  OPT_F = 1u << 5,  OPT_G = 1u << 6,  OPT_H = 1u << 7,
    OPT_I = 1u << 8,  OPT_J = 1u << 9,  OPT_K = 1u << 10, OPT_L = 1u << 11,
    OPT_M = 1u << 12, OPT_N = 1u << 13, OPT_O = 1u << 14, OPT_P = 1u << 15,
    OPT_Q = 1u << 16, OPT_R = 1u << 17, OPT_S = 1u << 18, OPT_T = 1u << 19,
    OPT_U = 1u << 20, OPT_V = 1u << 21, OPT_W = 1u << 22, OPT_X = 1u << 23,
    OPT_Y = 1u << 24, OPT_Z = 1u << 25
};

/* Error codes. */
enum sikvo_error_code {
    /* Success is the only zero, so a plain if (err) also fires for codes named as warnings, such
       as ERR_WARNING_ONLY (49) and ERR_PKG_WARNING (53). */
    E_OK = 0,
    E_GENERIC = 1,
    ERR_BAD_DATA = 2,
    ERR_FILE_OPEN = 11,
    ERR_NO_MEMORY = 12,
    ERR_EMPTY_FORMULA = 13,
    ERR_UNKNOWN_SERIES = 14,
    ERR_ARG_COUNT = 15,
    ERR_INVALID_ARG = 17,
    ERR_PARSE = 18,
    ERR_WARN_RESULT = 20,
    ERR_CANCEL = 33,
    /* Shares 33 with ERR_CANCEL: the two cannot be told apart by value, and a switch that lists
       both as cases does not compile. */
    ERR_SAMPLE_DROPS_MODELS = 33,
    ERR_MISSING = 34,
    ERR_BAD_OPTS = 38,
    ERR_EXTERNAL = 40,
    ERR_LINE_TOO_LONG = 41,
    ERR_NO_DATA = 42,
    ERR_SINGULAR = 43,
    ERR_TOO_FEW_OBS = 45,
    ERR_MPI = 48,
    ERR_WARNING_ONLY = 49,
    ERR_PKG_WARNING = 53,
    ERR_DB_EXISTS = 56,
    ERR_MISSING_OBS = 59,
    ERR_NOT_IMPL = 99,
    /* An upper bound, one above the highest code, ERR_NOT_IMPL. */
    ERR_MAX = 100
};

/* Type codes of values and user variables. */
enum sikvo_type {
    /* Reference codes have no uniform distance from their base types: TYPE_SCALAR to its reference
       is 7 to 15, TYPE_SERIES 12 to 16. The four array kinds from TYPE_STRINGS to TYPE_LISTS lie 6
       below theirs, but TYPE_ARRAYS + 6 gives 36, which is TYPE_VOID. Convert by explicit cases,
       not by arithmetic. */
    TYPE_NONE = 0, TYPE_BOOL = 1, TYPE_INT = 2, TYPE_UNSIGNED = 3,
    TYPE_UINT64 = 4, TYPE_OBS = 5, TYPE_LIST = 6, TYPE_SCALAR = 7,
    TYPE_STRING = 10, TYPE_SERIES = 12, TYPE_MATRIX = 13,
    TYPE_SCALAR_REF = 15, TYPE_SERIES_REF = 16, TYPE_MATRIX_REF = 17,
    TYPE_LIST_REF = 18, TYPE_NAMED_SERIES = 20, TYPE_BUNDLE = 22,
    TYPE_BUNDLE_REF = 23, TYPE_ARRAY = 24, TYPE_ARRAY_REF = 25,
    TYPE_STRINGS = 26, TYPE_MATRICES = 27, TYPE_BUNDLES = 28,
    TYPE_LISTS = 29, TYPE_ARRAYS = 30, TYPE_STRING_REF = 31,
    TYPE_STRINGS_REF = 32, TYPE_MATRICES_REF = 33, TYPE_BUNDLES_REF = 34,
    TYPE_LISTS_REF = 35, TYPE_VOID = 36, TYPE_NUMERIC = 37,
    TYPE_UNDECLARED = 38
};

/* Print formats (bits of a print object's format word). */
enum {
    /* Each format is a separate power of two, so a modifier can be added to a base format:
       FORMAT_RTF | FORMAT_LANDSCAPE is 8 + 1024 = 1032. FORMAT_RTF_TXT is a bit of its own, so
       testing for FORMAT_RTF does not match it. */
    FORMAT_TXT = 1, FORMAT_TEX = 2, FORMAT_RTF = 8, FORMAT_RTF_TXT = 16,
    FORMAT_EQN = 32, FORMAT_SELECTION = 64, FORMAT_CSV = 128,
    FORMAT_TAB = 256, FORMAT_MODELTAB = 512, FORMAT_LANDSCAPE = 1024,
    FORMAT_XML = 4096
};

/* Dataset structures. */
enum {
    /* Zero is a real structure here, so a zeroed field reads as a cross section and not as unset. */
    CROSS_SECTION = 0, TIME_SERIES = 1, STACKED_TIME_SERIES = 2,
    STACKED_CROSS_SECTION = 3, PANEL_UNKNOWN = 4, SIDE_BY_SIDE = 5,
    SPECIAL_TIME_SERIES = 6
};

/* Compaction methods. */
enum {
    COMPACT_NONE = 0, COMPACT_SUM = 1, COMPACT_AVG = 2, COMPACT_SOP = 3,
    COMPACT_EOP = 4, COMPACT_WDAY = 5, COMPACT_SPREAD = 6
};

/* Database kinds. */
enum {
    /* These values overlap the data-file kinds below: 16 is also SIKVO_SESSION and 18 is also
       SIKVO_PKG. A variable that may hold either needs a separate record of which group applies. */
    DB_KIND_NATIVE = 16, DB_KIND_SERVER = 17, DB_KIND_RATS = 18,
    DB_KIND_PCGIVE = 19, DB_KIND_DBNOMICS = 21
};

/* Data-file kinds, as returned by detect_filetype(). */
enum sikvo_data_file_kind {
    /* Zero is a valid kind, so the result must not be tested for truth; an unknown file is
       SIKVO_UNRECOGNIZED, 23. */
    SIKVO_XML_DATA = 0, SIKVO_NATIVE_DATA = 1, SIKVO_CSV = 2,
    SIKVO_OCTAVE = 3, SIKVO_GNUMERIC = 4, SIKVO_XLS = 5, SIKVO_XLSX = 6,
    SIKVO_ODS = 7, SIKVO_WF1 = 8, SIKVO_DTA = 9, SIKVO_SAV = 10,
    SIKVO_SAS = 11, SIKVO_JMULTI = 12, SIKVO_SCRIPT = 14,
    SIKVO_SESSION = 16, SIKVO_PKG = 18, SIKVO_MAP = 22,
    SIKVO_UNRECOGNIZED = 23, SIKVO_TXT = 24, SIKVO_SHP = 25,
    SIKVO_GEOJSON = 26, SIKVO_ALL_FILES = 27
};

/* Object types of saved models and their kin. */
enum { OBJ_MODEL = 1, OBJ_SYSTEM = 2, OBJ_VAR = 3 };

/* Session icon kinds that are not object types. */
enum {
    /* The first three values equal OBJ_MODEL, OBJ_SYSTEM and OBJ_VAR, so these icon kinds and
       object types compare equal and must be changed together. */
    ICON_MODEL = 1, ICON_SYSTEM = 2, ICON_VAR = 3, ICON_GRAPH = 12,
    ICON_BOXPLOT = 13, ICON_TEXT = 14, ICON_MATRIX = 15, ICON_BUNDLE = 17
};

/* Model-data codes ($-accessors of a model). */
enum {
    M_ESS = 38, M_RSQ = 40, M_SIGMA = 41, M_DF = 42, M_LNL = 44,
    M_AIC = 46, M_BIC = 47, M_HQC = 48, M_TRSQ = 49,
    M_UHAT = 57, M_YHAT = 58, M_AHAT = 60, M_H = 61, M_UHAT2 = 63,
    M_JALPHA = 73, M_JBETA = 74, M_JVBETA = 75,
    M_FCAST = 84, M_FCSE = 85, M_MODEL = 104
};

/* Distribution codes of the p-value and critical-value functions. */
enum {
    D_UNIFORM = 1, D_NORMAL = 3, D_STUDENT = 4, D_CHISQ = 5, D_SNEDECOR = 6,
    D_BINOMIAL = 7, D_POISSON = 8, D_WEIBULL = 10, D_GAMMA = 11, D_DW = 15
};

/* The list separator inside model lists. */
enum { LISTSEP = -100 };

/* "No fixed precision": print with %g. */
enum { PMAX_NOT_AVAILABLE = 666 };

SIKVO_API_END
#endif
