// What is done to one saved session object: showing a model, VAR, text
// or graph, and the events by which the core and the object commands act
// on a saved model.
#include <cstring>
#include <glib/gi18n.h>

#include "session.h"
#include "iconview.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "library.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "sikvo.h"
#include "viewers.h"
#include "winstack.h"

void show_model_object(void *obj, int type, const char *title)
{
    PRN *prn = nullptr;
    if (bufopen(&prn) != 0) return;
    if (type == ICON_MODEL) {
        MODEL *pmod = (MODEL *) obj;
        // a model of the full data is printed against it while the data
        // are sub-sampled by a restriction
        const dataset_record *dset = dataset;
        if (pmod->submask == nullptr && complex_subsampled() && fetch_full_dataset(pmod) != nullptr) {
            dset = fetch_full_dataset(pmod);
        }
        printmodel(pmod, dset, OPT_NONE, prn);
        view_model(prn, pmod, title);
        return;
    }
    if (type == ICON_SYSTEM) {
        sikvo_system_print((const equation_system *) obj, dataset, OPT_NONE, prn);
        sikvo_object_ref(obj, type);   // the window's reference
        if (view_buffer(prn, 78, 450, title, SYSTEM, obj) == nullptr) sikvo_object_unref(obj, type);
        return;
    }
    VAR_model *var = (VAR_model *) obj;
    sikvo_VAR_print(var, dataset, OPT_NONE, prn);
    sikvo_object_ref(obj, type);   // the window's reference
    if (view_buffer(prn, 78, 450, title, var->ci == VECM ? VECM : VAR, obj) == nullptr) {
        sikvo_object_unref(obj, type);
    }
}

void display_session_model(session_model *mod)
{
    if (mod == nullptr) return;
    windata_t *vwin = get_viewer_for_data(mod->ptr);
    if (vwin != nullptr) {
        sikvo_viewer_present(vwin);
    } else if (mod->type == ICON_SYSTEM) {
        // a saved system is estimated again, by the method chosen
        edit_dialog(39, mod->name, nullptr, nullptr, do_saved_eqn_system, mod->ptr, 0, nullptr);
    } else {
        show_model_object(mod->ptr, mod->type, mod->name);
    }
}

void display_saved_text(session_text *text)
{
    if (text == nullptr) return;
    PRN *prn = sikvo_print_new_with_buffer(g_strdup(text->text != nullptr ? text->text : ""));
    if (prn != nullptr) view_buffer(prn, 80, 400, text->name, INFO, nullptr);
}

void open_gui_text(gui_obj *obj)
{
    if (obj != nullptr) display_saved_text((session_text *) obj->data);
}

void real_open_session_graph(session_graph *graph)
{
    char *path = session_graph_get_filename(graph);
    display_session_graph(path, graph->name, graph);
    g_free(path);
}

void display_session_graph_by_data(session_graph *graph)
{
    if (graph == nullptr) return;
    GtkWidget *w = get_window_for_plot(graph);
    if (w != nullptr) {
        gtk_window_present(GTK_WINDOW(w));
    } else {
        real_open_session_graph(graph);
    }
}

void view_using_gnuplot(session_graph *graph)
{
    if (graph == nullptr) return;
    int err = sikvo_chdir(sikvo_dotdir());
    if (err) {
        gui_errmsg(err);
        return;
    }
    char *path = session_graph_get_filename(graph);
    // the session's copy draws on the screen, not into a PNG file
    if (remove_png_term_from_plot_by_name(path) == 0) {
        err = gnuplot_view_session_graph(path);
        if (err) gui_errmsg(err);
    }
    g_free(path);
}

int session_user_var_destroy_by_name(const char *name, int kind)
{
    user_var *uv = get_user_var_of_type_by_name(name, kind == ICON_MATRIX ? TYPE_MATRIX : TYPE_BUNDLE);
    if (uv == nullptr) return ERR_UNKNOWN_SERIES;
    maybe_close_window_for_user_var(uv, kind);
    if (iconview_window() != nullptr) session_delete_icon(session_icon_for_data(uv));
    return user_var_delete(uv);
}

void view_plot_commands(session_graph *graph)
{
    if (graph == nullptr) return;
    char *path = session_graph_get_filename(graph);
    remove_png_term_from_plot_by_name(path);
    windata_t *vwin = view_file_with_title(path, 1, 0, 78, 400, GNUPLOT_SCRIPT_EDIT, graph->name);
    if (vwin != nullptr) {
        vwin->flags |= VW_PLOT_CMDS;
        // the editor runs and saves the script as this graph's (a data
        // file beside it is found through the record)
        vwin->data = graph;
    }
    g_free(path);
}

void session_model_callback(void *obj, int event)
{
    session_model *mod = nullptr;
    for (session_model *m : session.models) {
        if (m->ptr == obj) mod = m;
    }
    if (mod == nullptr) return;
    if (event == OBJ_ACTION_SHOW) {
        display_session_model(mod);
    } else if (event == OBJ_ACTION_FREE) {
        real_delete_model_from_session(mod);
    }
}
