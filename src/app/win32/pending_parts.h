// Stand-ins for the parts of the run that are not written yet: what the script
// drives. They do nothing, so the stub starts and closes.
#pragma once
#include <stdint.h>

#include "app/extract_driver.h"
#include "base/sfx_session.h"
#include "script/script_actions.h"
#include "script/run_script.h"
