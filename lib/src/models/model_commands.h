// Helpers shared by the command handlers of the model area.
#ifndef SIKVO_MODEL_COMMANDS_H
#define SIKVO_MODEL_COMMANDS_H

#include "sikvo/cmd.h"

namespace models {

int finish_estimate(exec_state *s, dataset_record *dset, MODEL &m);
int last_model_for(int ci, sikvo_opt opt, const dataset_record *dset, MODEL **pmod);
int named_model_for(int ci, sikvo_opt opt, const char *name, const dataset_record *dset,
                    MODEL **pmod);

} // namespace models

#endif
