/* The stack of named objects: models, equation systems and VARs saved
   under a name (for example by "name <- ols ..."), each holding one
   reference to its object. */
#ifndef SIKVO_OBJSTACK_H
#define SIKVO_OBJSTACK_H
#include "sikvo/api.h"

#include "sikvo/base.h"
#include "sikvo/dataset.h"

SIKVO_API_BEGIN

/* Names of saved objects hold at most this many bytes. */
#define OBJNAME_MAX (VNAMELEN - 1)

/* Gives obj the name (cut to OBJNAME_MAX bytes at a character boundary)
   and puts it on the stack, taking one reference unless it is there
   already. Another object of the same name leaves the stack. 0 or an
   error code. */
int sikvo_stack_object_as(void *obj, int type, const char *name);
/* Stacks obj under its own name, composing one when it has none. */
int sikvo_stack_object(void *obj, int type);
/* Takes obj off the stack and drops the stack's reference; 0, or
   ERR_INVALID_ARG when it was not there. */
int sikvo_object_remove_from_stack(void *obj, int type);
int object_is_on_stack(const void *obj);
/* The object's name, or NULL when it has none. */
const char *sikvo_object_get_name(void *obj, int type);
/* Names an unnamed object "Model N" / "System N" / "VAR N" after its number, unique on
   the stack; returns its name (owned by the object), NULL on failure. */
const char *sikvo_object_compose_unique_name(void *obj, int type);
/* Renames obj; refused when another stacked object has that name. */
int sikvo_object_rename(void *obj, int type, const char *name);
/* A stacked object by name, with its type, or NULL. */
void *sikvo_get_object_and_type(const char *name, int *type);
/* The stacked single-equation model with that number, or NULL. */
void *get_model_by_ID(int ID);
int n_stacked_objects(void);
/* The models, VARs and systems on the stack; the second drops them all. */
int n_saved_models(void);
void drop_saved_models(void);
/* The highest series number used by a stacked object or the last model:
   series above it may be deleted without harming a saved object. */
int highest_numbered_var_in_saved_object(const dataset_record *dset);
/* Empties the stack, dropping its references. */
void sikvo_clear_object_stack(void);

/* Object commands, "name.action" (the name may be quoted): non-zero when
   line is one; name (32 bytes) gets the name and *action a new copy of
   the action word (free with free). */
int parse_object_command(const char *line, char *name, char **action);
enum { OBJ_ACTION_NONE = 0, OBJ_ACTION_UNKNOWN = 1, OBJ_ACTION_SHOW = 3, OBJ_ACTION_FREE = 4 };
/* The action's code: OBJ_ACTION_SHOW, OBJ_ACTION_FREE, OBJ_ACTION_UNKNOWN
   for another word, OBJ_ACTION_NONE for none. */
int match_object_command(const char *action);
/* Carries out the object command of line on the stack: "show" succeeds
   quietly, "free" takes the object off the stack and prints "Freed
   <name>", another word fails with E_GENERIC. A name that is no saved
   object prints "<name>: no such object" for "show"; for other words, and
   for a bundle's name, the line is no object command. Returns non-zero
   when the line was handled, its result in *err. */
int sikvo_object_command(const char *line, PRN *prn, int *err);

SIKVO_API_END
#endif
