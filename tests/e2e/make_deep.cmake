# Writes a content folder whose one scene is a parent chain of COUNT objects, for
# CTest (cmake -P). KIND chain: o0 is the root and o<COUNT-1> the deepest, which
# holds a ledger showing the coins on the root's label and a button that pays them.
# KIND cycle: every object's parent is the next one and the last one's is o0.
#   OUT    the folder to write
#   KIND   chain or cycle
#   COUNT  number of objects
file(MAKE_DIRECTORY "${OUT}")
file(WRITE "${OUT}/build.json" "{\"scenes\": [{\"name\": \"Deep\", \"file\": \"deep.json\"}]}\n")
math(EXPR last "${COUNT} - 1")
file(WRITE "${OUT}/deep.json" "{\"name\": \"Deep\", \"objects\": [\n")
# Written in pieces: one string grown to megabytes gets slow.
set(text "")
macro(flush)
  file(APPEND "${OUT}/deep.json" "${text}")
  set(text "")
endmacro()
if(KIND STREQUAL "chain")
  string(APPEND text "{\"id\": \"o0\", \"components\": [{\"type\": \"TextLabel\", \"fields\": {\"text\": \"x?\"}}]}")
  foreach(i RANGE 1 ${last})
    math(EXPR p "${i} - 1")
    string(APPEND text ",\n{\"id\": \"o${i}\", \"parent\": \"o${p}\"")
    if(i EQUAL last)
      string(APPEND text ", \"components\": [{\"type\": \"MyConsumableManager\", \"fields\": {\"coins_Counts\": [\"o0\"]}},"
             " {\"type\": \"Button\", \"fields\": {\"onClick\": [{\"call\": \"o${last}/MyConsumableManager.AddCoins\", \"args\": [5]}]}}]")
    endif()
    string(APPEND text "}")
    math(EXPR piece "${i} % 1000")
    if(piece EQUAL 0)
      flush()
    endif()
  endforeach()
else()
  foreach(i RANGE 0 ${last})
    math(EXPR p "(${i} + 1) % ${COUNT}")
    if(i GREATER 0)
      string(APPEND text ",\n")
    endif()
    string(APPEND text "{\"id\": \"o${i}\", \"parent\": \"o${p}\"}")
    math(EXPR piece "${i} % 1000")
    if(piece EQUAL 0)
      flush()
    endif()
  endforeach()
endif()
string(APPEND text "\n]}\n")
flush()
