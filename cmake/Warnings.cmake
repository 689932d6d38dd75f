# ostrel_warnings: the warnings every target of the pack compiles with, the
# modules included (linked PRIVATE, so that they stay with the target's own
# files).  They change no code generation: a module's bytes do not depend
# on them.
#
#   -Wno-missing-field-initializers: records are filled field by field with
#     designated initializers, the rest left zero on purpose;
#   -Wno-restrict: GCC 12 warns falsely inside std::string's operator+ (its
#     bug 105329).
add_library(ostrel_warnings INTERFACE)
target_compile_options(ostrel_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wno-missing-field-initializers -Wno-restrict>)
