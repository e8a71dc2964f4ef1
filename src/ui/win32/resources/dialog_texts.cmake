# Lists the caption and control texts of the stub's dialogs, for kez to name the
# texts a translator can translate. Run as:
#   cmake -DIN=<dialogs.rc> -DOUT=<inc> -P dialog_texts.cmake
# Writes KEZ_DIALOG_TEXT("DIALOG", "text") lines (C literals; RC writes a double
# quote as two).
file(STRINGS "${IN}" lines)
set(body "// Generated from dialogs.rc; do not edit.\n")
set(dialog "")
set(quoted "\"((\"\"|[^\"])*)\"")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_]+)[ \t]+DIALOG(EX)?[ \t]")
    set(dialog "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[ \t]*(CAPTION|LTEXT|RTEXT|CTEXT|PUSHBUTTON|DEFPUSHBUTTON|GROUPBOX|CONTROL|CHECKBOX|AUTOCHECKBOX|RADIOBUTTON|AUTORADIOBUTTON|STATE3|AUTO3STATE|PUSHBOX)[ \t]+${quoted}")
    set(text "${CMAKE_MATCH_2}")
    if(NOT text STREQUAL "" AND NOT dialog STREQUAL "")
      string(REPLACE "\"\"" "\\\"" text "${text}")
      string(APPEND body "KEZ_DIALOG_TEXT(\"${dialog}\", \"${text}\")\n")
    endif()
  endif()
endforeach()
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${body}")
