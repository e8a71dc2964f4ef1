/*
 * Sets the execution level in a manifest's text. When a requestedExecutionLevel element exists,
 * the quoted value of its level attribute is replaced in place; otherwise a trustInfo block
 * carrying the level goes in before the last closing assembly tag.
 */
#include "manifest_level.h"

bool SetManifestLevel(std::string& manifest, const std::string& level) {
    size_t element = manifest.find("<requestedExecutionLevel");
    if (element != std::string::npos) {
        size_t end = manifest.find('>', element);
        // The attribute must sit inside this element's own tag, before its first '>', or the text
        // is refused.
        size_t attribute = manifest.find(" level=\"", element);
        if (end == std::string::npos || attribute == std::string::npos || attribute > end) return false;
        // 8 is the length of ` level="`, so value points at the first character of the old value.
        size_t value = attribute + 8;
        size_t close = manifest.find('"', value);
        if (close == std::string::npos || close > end) return false;
        manifest.replace(value, close - value, level);
        return true;
    }
    size_t assemblyEnd = manifest.rfind("</assembly>");
    if (assemblyEnd == std::string::npos) return false;
    manifest.insert(assemblyEnd,
                    "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
                    "    <security><requestedPrivileges>\n"
                    "      <requestedExecutionLevel level=\"" +
                        level +
                        "\" uiAccess=\"false\"/>\n"
                        "    </requestedPrivileges></security>\n"
                        "  </trustInfo>\n");
    return true;
}
