#pragma once

// The seam lives below the list, the rename run and the dialogs that use it.
#include "platform/platform.h"
