#pragma once
// The guard that wraps the body of nearly every method: it logs what passes
// through with the method's name and rethrows it unchanged.
//
//   void Engine::Render()
//   {
//       V_GUARD_BEGIN
//       ...
//       V_GUARD_END("Engine::Render")
//   }
//
// A VException is logged as "Caught VException in %s. Exception message\n%s\n"
// with its description; its copy (the by-value catch of the pattern) logs it
// once more. Anything else is logged as "Unknown Exception in %s\n". Both are
// rethrown as the original exception object.

#include "VFoundation/VException.h"

// Logs a caught VException for the named method (copying it, which traces it).
void VMethodGuard_LogVException(const char* method, const VException& exception);
// Logs any other exception for the named method.
void VMethodGuard_LogUnknownException(const char* method);

#define V_GUARD_BEGIN try {

#define V_GUARD_END(methodName)                                                  \
    }                                                                            \
    catch (const VException& v_guardException_)                                  \
    {                                                                            \
        VMethodGuard_LogVException((methodName), v_guardException_);             \
        throw;                                                                   \
    }                                                                            \
    catch (...)                                                                  \
    {                                                                            \
        VMethodGuard_LogUnknownException((methodName));                          \
        throw;                                                                   \
    }
