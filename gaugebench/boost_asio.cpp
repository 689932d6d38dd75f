// Boost.Asio compiled once for the whole program (see CMakeLists.txt).
#include <boost/asio/impl/src.hpp>
