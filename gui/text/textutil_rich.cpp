// Rich windows copied, saved or viewed in a format: the object behind the
// window is printed afresh rather than its text taken.
#include <glib/gi18n.h>

#include "textutil.h"
#include "base_utils.h"
#include "dialogs.h"
#include "fileselect.h"
#include "gui_utils.h"
#include "guiprint.h"
#include "model_table.h"
#include "sikvo.h"
#include "sikvowin32.h"

namespace {

// The digits a model window was made with, in force for one printing.
struct window_digits {
    // The setting to put back, or 0 when nothing was changed and the destructor has nothing to do.
    int saved = 0;
    explicit window_digits(windata_t *vwin)
    {
        // A window without a text widget, or with no digits recorded on it, gives 0, and the
        // global setting stays as it is.
        int d = vwin->text != nullptr
                    ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(vwin->text), "digits"))
                    : 0;
        // With 4 recorded and 6 in force, saved becomes 6 and the printing runs at 4; the
        // destructor then restores 6. When both are equal nothing is touched.
        if (d > 0 && d != get_sikvo_digits()) {
            saved = get_sikvo_digits();
            set_sikvo_digits(d);
        }
    }
    ~window_digits()
    {
        if (saved > 0) set_sikvo_digits(saved);
    }
    window_digits(const window_digits &) = delete;
    window_digits &operator=(const window_digits &) = delete;
};

int print_model(windata_t *vwin, PRN *prn)
{
    const MODEL *pmod = (const MODEL *) vwin->data;
    if (pmod->errcode) {
        return pmod->errcode;
    }
    // Has to be a named local so that it outlives whichever print call returns below; a temporary
    // would restore the global digits before printing began.
    window_digits digits(vwin);
    if (tex_format(prn)) {
        return tex_print_model(pmod, dataset, get_tex_eqn_opt(), prn);
    }
    return printmodel(pmod, dataset, OPT_NONE, prn);
}

// The VAR of the window that an impulse-response or decomposition window
// came from, or NULL when that window is gone.
const VAR_model *parent_var(windata_t *vwin)
{
    // unlink_family clears the parent link when the parent window is freed. The data pointer is
    // cast unchecked, so the parent has to be a window whose data is a VAR.
    return vwin->parent != nullptr ? (const VAR_model *) vwin->parent->data : nullptr;
}

// Prints the window's object into prn; 0 or the error, which is shown.
int reprint_object(windata_t *vwin, PRN *prn)
{
    int err = 0;
    gpointer d = vwin->data;
    switch (vwin->role) {
    case CORR: case COVAR_MATRIX: special_print_vmatrix((VMatrix *) d, dataset, prn); break;
    case FCAST: special_print_forecast((FITRESID *) d, dataset, prn); break;
    case SUMMARY: special_print_summary((Summary *) d, dataset, prn); break;
    case COEFF_INTERVALS: special_print_confints((CoeffIntervals *) d, prn); break;
    case FIT_RESID_VIEW: special_print_fit_resid((FITRESID *) d, dataset, prn); break;
    case SYSTEM: err = sikvo_system_print((equation_system *) d, dataset, OPT_NONE, prn); break;
    case VAR: case VECM: err = sikvo_VAR_print((VAR_model *) d, dataset, OPT_NONE, prn); break;
    case MODEL_WINDOW: err = print_model(vwin, prn); break;
    case MODELTAB_VIEW: return special_print_model_table(prn);
    case VAR_IRF_VIEW: case VAR_DECOMP_VIEW: {
        const VAR_model *var = parent_var(vwin);
        if (var == nullptr) {
            err = ERR_BAD_DATA;
        } else if (vwin->role == VAR_IRF_VIEW) {
            err = sikvo_VAR_print_all_impulse_responses(var, dataset, vwin->active_var, prn);
        } else {
            err = sikvo_VAR_print_all_fcast_decomps(var, dataset, vwin->active_var, prn);
        }
        break;
    }
    default: break;
    }
    if (err) {
        gui_errmsg(err);
    }
    return err;
}

int save_action_for_format(guint fmt)
{
    // TeX is tested first, so a mask with both bits is saved as TeX; RTF is the fallback for a
    // mask with neither.
    if (fmt & FORMAT_TEX) return SAVE_TEX;
    if (fmt & FORMAT_CSV) return EXPORT_CSV;
    return SAVE_RTF;
}

} // namespace

int special_text_handler(windata_t *vwin, guint fmt, int action)
{
    PRN *prn = nullptr;
    int err = bufopen(&prn);
    if (err) {
        return err;
    }
    int pfmt = (int) fmt;
    // The landscape bit goes only into the print object's own format; the clipboard and the
    // post-processing below get the plain fmt.
    if (vwin->role == MODELTAB_VIEW && (fmt & FORMAT_MODELTAB) && model_table_landscape()) {
        pfmt |= FORMAT_LANDSCAPE;
    }
    sikvo_print_set_format(prn, pfmt);
    err = reprint_object(vwin, prn);
    if (!err && action == TEXT_ACTION_VIEW) {
        err = view_latex(prn);
    } else if (!err && action == TEXT_ACTION_COPY) {
        err = prn_to_clipboard(prn, (int) fmt);
    } else if (!err) {
        char *prepared = nullptr;
        err = maybe_post_process_buffer(sikvo_print_get_buffer(prn), (int) fmt, TEXT_ACTION_SAVE,
                                        &prepared);
        if (err) {
            gui_errmsg(ERR_NO_MEMORY);
        } else {
            // A null result means that the buffer can be saved as it is. Otherwise a new print
            // object replaces the old one, and its format has to be set again because the old one
            // took it along.
            if (prepared != nullptr) {
                sikvo_print_destroy(prn);
                prn = sikvo_print_new_with_buffer(prepared);
                sikvo_print_set_format(prn, pfmt);
            }
            file_selector_with_parent(save_action_for_format(fmt), FSEL_DATA_PRN, prn,
                                      vwin_toplevel(vwin));
        }
    }
    sikvo_print_destroy(prn);
    return err;
}
