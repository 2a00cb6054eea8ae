// Script lines that address saved session objects by name: "name.show"
// and "name.free" on the session's models, VARs, texts and graphs, and
// keeping the graph or text of a line with a save name in the session.
#include <cstring>
#include <memory>
#include <glib/gi18n.h>

#include "notyet.h"
#include "objectsave.h"
#include "session.h"
#include "sikvo.h"
#include "winstack.h"

namespace {

bool is_model_kind(int kind)
{
    return kind == ICON_MODEL || kind == ICON_SYSTEM || kind == ICON_VAR;
}

// Shows the object; 0 on success, 1 for a kind that cannot be shown.
// An estimated system shows its results, as a model does: re-estimating
// is for its icon and for "estimate".
int show_object(void *obj, int kind, const char *name)
{
    auto *sys = kind == ICON_SYSTEM ? static_cast<equation_system *>(obj) : nullptr;
    if (sys != nullptr && sys->b != nullptr) {
        windata_t *vwin = get_viewer_for_data(obj);
        if (vwin != nullptr) {
            sikvo_viewer_present(vwin);
        } else {
            show_model_object(obj, kind, name);
        }
    } else if (is_model_kind(kind)) {
        session_model_callback(obj, OBJ_ACTION_SHOW);
    } else if (kind == ICON_TEXT) {
        display_saved_text(static_cast<session_text *>(obj));
    } else if (kind == ICON_GRAPH) {
        display_session_graph_by_data(static_cast<session_graph *>(obj));
    } else {
        return 1;
    }
    return 0;
}

} // namespace

int gui_saved_object_action(const char *line, PRN *prn)
{
    if (line == nullptr || *line == '!' || *line == '#') return 0;
    // the word alone: "iconview2 = 3" is an assignment like any other
    if (strncmp(line, "iconview", 8) == 0 && (line[8] == '\0' || g_ascii_isspace(line[8]))) {
        if (data_status) view_session(nullptr, nullptr);
        return 2;
    }
    char name[VNAMELEN];
    char *word = nullptr;
    if (!parse_object_command(line, name, &word) || word == nullptr) return 0;
    std::unique_ptr<char, decltype(&free)> action(word, free);
    // bundle methods, and R's own functions, are the core's
    if (get_bundle_by_name(name) != nullptr) return 0;
    if (!strcmp(name, "R") && strchr(word, '(') != nullptr) return 0;
    int kind = 0;
    void *obj = get_session_object_by_name(name, &kind);
    if (obj == nullptr) {
        pprintf(prn, _("%s: no such object\n"), name);
        return 1;
    }
    int code = match_object_command(word);
    if (code == OBJ_ACTION_UNKNOWN) {
        pprintf(prn, _("command '%s' not recognized"), word);
        pputc(prn, '\n');
        return 1;
    }
    if (code == OBJ_ACTION_SHOW) return show_object(obj, kind, name) ? 1 : OBJ_ACTION_SHOW;
    if (code == OBJ_ACTION_FREE) {
        if (!is_model_kind(kind)) return 1;
        session_model_callback(obj, OBJ_ACTION_FREE);
        pprintf(prn, _("Freed %s\n"), name);
        return OBJ_ACTION_FREE;
    }
    return code;
}

int maybe_save_graph(const char *name, int ci, sikvo_opt opt, PRN *prn)
{
    const char *how = (opt & OPT_U) ? get_optval_string(ci, OPT_U) : nullptr;
    int show = how != nullptr && !strcmp(how, "display");
    int ret = cli_add_graph_to_session(sikvo_plotfile(), name, ci == BOXPLOT ? ICON_BOXPLOT : ICON_GRAPH,
                                       show);
    if (ret == 2) {
        return 1;
    }
    pprintf(prn, ret == 1 ? _("%s replaced\n") : _("%s saved\n"), name);
    return 0;
}

int save_text_buffer(const char *savename, PRN *prn, int pos)
{
    int ret = real_add_text_to_session(prn, pos, savename);
    if (ret < 0) {
        return 1;
    }
    pprintf(prn, ret == 1 ? _("%s replaced\n") : _("%s saved\n"), savename);
    return 0;
}
