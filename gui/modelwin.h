// The model window: an estimated single-equation model's printed output
// under menus built for its estimator.
#ifndef MODELWIN_H
#define MODELWIN_H

#include <gtk/gtk.h>

#include "winstack.h"

windata_t *view_model(PRN *prn, MODEL *pmod, const char *title);
gboolean check_model_menu(GtkWidget *w, GdkEventButton *event, gpointer data);
int latex_is_ok(void);
void close_model(GtkAction *action, gpointer data);
sikvo_opt get_tex_eqn_opt(void);

// In tests: read the UI definition from fname (NULL: the installation's
// file) at the next model window.
void model_ui_use_file(const char *fname);

#endif
