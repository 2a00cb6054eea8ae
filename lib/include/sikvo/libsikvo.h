/* Everything of the core library. */
#ifndef LIBSIKVO_H
#define LIBSIKVO_H

#include "sikvo/codes.h"
#include "sikvo/base.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"
#include "sikvo/commands.h"
#include "sikvo/dataset.h"
#include "sikvo/model.h"
#include "sikvo/datafiles.h"
#include "sikvo/database.h"
#include "sikvo/matrix.h"
#include "sikvo/cmd.h"
#include "sikvo/genr.h"
#include "sikvo/bundle.h"
#include "sikvo/filters.h"
#include "sikvo/random.h"
#include "sikvo/estimators.h"
#include "sikvo/modelprint.h"
#include "sikvo/modeltests.h"
#include "sikvo/restrict.h"
#include "sikvo/stats.h"
#include "sikvo/session.h"
#include "sikvo/xmlutil.h"
#include "sikvo/plot.h"
#include "sikvo/exec.h"
#include "sikvo/mpi.h"
#include "sikvo/var.h"
#include "sikvo/system.h"
#include "sikvo/objstack.h"

#endif
