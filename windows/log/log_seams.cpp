// log_seams.cpp - the real call behind the log's seam (see log_seams.h).
#include "log_seams.h"

const LogSeams kRealLogSeams = {GetFileInformationByHandle};
LogSeams g_logSeams = kRealLogSeams;
