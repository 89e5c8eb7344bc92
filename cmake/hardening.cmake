# Warnings, hardening and the optional sanitizers for every target of the tree.
option(TAVRIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_compile_options(-Wall -Wextra -Wformat=2 -Wnon-virtual-dtor -Woverloaded-virtual -Wshadow -Wconversion
                    -fstack-protector-strong)
add_compile_definitions(
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER)

# Debug builds keep a little optimisation so _FORTIFY_SOURCE takes effect.
set(CMAKE_CXX_FLAGS_DEBUG "-Og -g")
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_compile_options($<$<CONFIG:Debug>:-D_FORTIFY_SOURCE=2> $<$<CONFIG:Debug>:-Werror>)
add_link_options(-Wl,-z,relro,-z,now -pie)

if(TAVRIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
