# The include rules of the layers (docs/architecture.md), checked over the
# sources: cmake -DQV_SRC_ROOT=<src> -P LayerCheck.cmake fails, naming every
# offending line, when a folder includes what its layer may not see.
#
# Each rule: folders (relative to src/, comma-separated) # forbidden include
# (a regular expression on the text between the quotes or brackets) # why.
set(_qv_rules
    "platform#^(Classes|ZuviZerurar)/#the platform layer knows no product"
    "ZuviZerurar#^Classes/#the in-house library knows no app"
    "Classes/Model#^(platform|ZuviZerurar)/#the records stand alone"
    "Classes/Model#^(QtWidgets/)?(QWidget|QPixmap|QPainter|QImage|QApplication|QtWidgets)#the records hold no GUI types but QColor"
    "Classes/Common,ZuviZerurar/Base/Common,ZuviZerurar/Base/MD5,ZuviZerurar/Base/Date,ZuviZerurar/Base/Device,ZuviZerurar/Base/I18N,ZuviZerurar/Base/DB,ZuviZerurar/Base/File,Classes/DBHelper#^platform/ui/#the non-GUI core and the store need no widgets"
)

if(NOT QV_SRC_ROOT)
    message(FATAL_ERROR "LayerCheck: set QV_SRC_ROOT")
endif()

set(_qv_faults "")
foreach(rule IN LISTS _qv_rules)
    string(REPLACE "#" ";" parts "${rule}")
    list(GET parts 0 folders)
    list(GET parts 1 forbidden)
    list(GET parts 2 why)
    string(REPLACE "," ";" folders "${folders}")
    foreach(folder IN LISTS folders)
        file(GLOB_RECURSE files "${QV_SRC_ROOT}/${folder}/*.h" "${QV_SRC_ROOT}/${folder}/*.cpp"
             "${QV_SRC_ROOT}/${folder}/*.in")
        foreach(file IN LISTS files)
            file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1"
                       target "${line}")
                if(target MATCHES "${forbidden}")
                    file(RELATIVE_PATH rel "${QV_SRC_ROOT}" "${file}")
                    string(APPEND _qv_faults "  src/${rel}: includes ${target} (${why})\n")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

if(_qv_faults)
    message(FATAL_ERROR "Layer rules broken (see docs/architecture.md):\n${_qv_faults}")
endif()
