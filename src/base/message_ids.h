// The names of the installer's message ids, made from the one list of messages.
#pragma once

enum MessageId {
#define KEZ_STRING(name, id, text) name = id,
#define KEZ_NO_TEXT(name, id) name = id,
#include "base/message_strings.def"
};
