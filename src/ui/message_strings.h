// The English texts of the string table, compiled in so that the portable code
// and the kez tool have them without module resources.
#pragma once

// The English text of an id, or null when the table has no entry for it.
const char* EnglishText(int id);
