// Boost.Beast compiled once for the whole program (see CMakeLists.txt).
#include <boost/beast/src.hpp>
