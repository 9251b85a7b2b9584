// The catch around every call of the C interface, in builds with
// exceptions. The browser build has none (-fno-exceptions): nothing is
// thrown there, a failed allocation of the C++ heap aborts the instance,
// and the blocks stand as they would without the catch.
#pragma once

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
#define FLIC_TRY try
#define FLIC_CATCH(declaration) catch (declaration)
#else
#define FLIC_TRY if (true)
#define FLIC_CATCH(declaration) else if (false)
#endif
