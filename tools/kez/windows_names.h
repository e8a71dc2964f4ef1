// Installers extract on Windows: names that Windows cannot create, or that collide
// there, are warned about when kez a stores them (code 1; they are still stored).
#pragma once
#include <string>
#include <vector>

// names: the stored names, '\' between components.
void WarnAboutWindowsNames(const std::vector<std::string>& names);
