// The start dialog's control the script's actions fill in. The dialog stands above
// the script, so the id is repeated here rather than taken from its resources;
// the dialog checks that the two agree.
#pragma once

const int kDestinationComboId = 101;
