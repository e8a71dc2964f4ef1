// The commands of kez. Each returns the process exit code.
#pragma once
#include "kez_options.h"

int RunAdd(const KezOptions& options);
int RunList(const KezOptions& options);
int RunExtract(const KezOptions& options);
int RunTest(const KezOptions& options);
