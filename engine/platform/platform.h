#pragma once

// The system notions the program uses, split by concern: names as native
// bytes, volumes and drives, and the file-system primitives. Each concern
// has one file per system, chosen by CMake.
#include "platform/files.h"
#include "platform/names.h"
#include "platform/volumes.h"
