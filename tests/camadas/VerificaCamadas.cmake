# Fails when a source file includes a header of a folder on a higher floor than its own, or of
# another folder on the same floor: every arrow between the folders of src/ points down.
#
#   cmake -DSRC=<src folder> -P VerificaCamadas.cmake

# Floor of each folder of src/, lowest first.
set(andares platform=0 common=1 orm=2 entities=3 regras=4 scanntech=5 update=5 monitor=6 bandeja=7)
foreach(par IN LISTS andares)
  string(REPLACE "=" ";" par "${par}")
  list(GET par 0 pasta)
  list(GET par 1 andar)
  set(andar_${pasta} ${andar})
endforeach()

file(GLOB_RECURSE fontes RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp" "${SRC}/*.h.in")
set(erros "")
foreach(fonte IN LISTS fontes)
  string(REGEX MATCH "^[^/]+" pasta "${fonte}")
  if(NOT DEFINED andar_${pasta})
    string(APPEND erros "  ${fonte}: the folder ${pasta}/ has no floor in VerificaCamadas.cmake\n")
    continue()
  endif()
  file(STRINGS "${SRC}/${fonte}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
  foreach(linha IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/.*$" "\\1" alvo "${linha}")
    if(alvo STREQUAL pasta OR NOT DEFINED andar_${alvo})
      continue()
    endif()
    if(NOT andar_${alvo} LESS andar_${pasta})
      string(APPEND erros "  ${fonte} (${pasta}, floor ${andar_${pasta}}) includes ${alvo}/ (floor ${andar_${alvo}}): ${linha}\n")
    endif()
  endforeach()
endforeach()

list(LENGTH fontes quantos)
if(erros)
  message(FATAL_ERROR "Includes that point up a floor or across it:\n${erros}")
endif()
message(STATUS "${quantos} files of src/: every include points down a floor or stays in its folder")
