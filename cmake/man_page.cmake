# Writes a program's manual page from its own --help, so that the two cannot say different things: the NAME
# line from the help's first sentence that is not a usage line, the SYNOPSIS from its usage lines, and the
# whole help, as it stands, as the DESCRIPTION.
#
#   cmake -DPROGRAM=path -DNAME=name -DSECTION=n -DVERSION=x.y.z -DOUTPUT=file -P man_page.cmake
foreach(variable PROGRAM NAME SECTION VERSION OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "man_page.cmake: ${variable} is not given")
    endif()
endforeach()
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "man_page.cmake: '${PROGRAM} --help' ended with status ${status}")
endif()

# Text for roff: backslashes and minus signs written out, and no line taken for a request.
function(roff_text text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REPLACE "\n." "\n\\&." text "${text}")
    string(REPLACE "\n'" "\n\\&'" text "${text}")
    if(text MATCHES "^[.']")
        set(text "\\&${text}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The usage lines, each with the indented lines that continue it.
string(REGEX MATCHALL "(^|\n)usage: [^\n]*(\n  +[^\n]*)*" usage_blocks "${help}")
string(REGEX REPLACE "(^|\n)usage: [^\n]*(\n  +[^\n]*)*" "" prose "${help}")
# The summary: the first sentence of the first paragraph beside them, without a leading "Name: ".
string(STRIP "${prose}" prose)
string(REGEX REPLACE "\n\n.*" "" summary "${prose}")
string(REPLACE "\n" " " summary "${summary}")
string(REGEX REPLACE "[.] .*" "" summary "${summary}")
string(REGEX REPLACE "[.]$" "" summary "${summary}")
string(REGEX REPLACE "^[A-Za-z-]+: " "" summary "${summary}")
string(SUBSTRING "${summary}" 0 1 first)
string(SUBSTRING "${summary}" 1 -1 rest)
string(TOLOWER "${first}" first)
set(summary "${first}${rest}")

roff_text("${summary}" summary)
roff_text("${help}" description)
set(synopsis "")
foreach(block IN LISTS usage_blocks)
    string(REGEX REPLACE "^\n?usage: " "" block "${block}")
    string(REGEX REPLACE "\n +" "\n" block "${block}")
    roff_text("${block}" block)
    string(REPLACE "\n" "\n.br\n" block "${block}")
    string(APPEND synopsis "${block}\n.br\n")
endforeach()
string(TOUPPER "${NAME}" title)
file(WRITE "${OUTPUT}.new"
".TH ${title} ${SECTION} \"\" \"Vesperine ${VERSION}\" \"Vesperine\"
.SH NAME
${NAME} \\- ${summary}
.SH SYNOPSIS
${synopsis}.SH DESCRIPTION
The text that
.B ${NAME} \\-\\-help
prints:
.PP
.nf
${description}.fi
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
