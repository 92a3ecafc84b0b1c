// The serialization handlers of the runtime's own types: the eight
// containers (sequence and dictionary kinds) and the exception set
// (structure kind for ciplib::XArgs and ciplib::XFunc, exception kind for
// the exceptions). ciplib::XNull and ciplib::XInvalidDictKey get none.
//
// Each registration function builds its handler once, stores it under
// "s11n" of the type's descriptor and answers it; later calls answer the
// same handler. Element and attribute values are converted with the tagged
// value's conversions, so a value of the wrong kind raises
// ciplib::XTypeMismatch.
#pragma once

#include "zaz/cipsoap/zazsoaptypehandler.h"

zazSoapTypeHandler* zazSoapRegisterBoolSeq();
zazSoapTypeHandler* zazSoapRegisterIntSeq();
zazSoapTypeHandler* zazSoapRegisterRealSeq();
zazSoapTypeHandler* zazSoapRegisterStringSeq();
zazSoapTypeHandler* zazSoapRegisterBoolDict();
zazSoapTypeHandler* zazSoapRegisterIntDict();
zazSoapTypeHandler* zazSoapRegisterRealDict();
zazSoapTypeHandler* zazSoapRegisterStringDict();

zazSoapTypeHandler* zazSoapRegisterXException();
zazSoapTypeHandler* zazSoapRegisterXArgs();
zazSoapTypeHandler* zazSoapRegisterXFunc();
zazSoapTypeHandler* zazSoapRegisterXExternFunc();
zazSoapTypeHandler* zazSoapRegisterXTypeMismatch();
zazSoapTypeHandler* zazSoapRegisterXInvalidArrayIndex();
zazSoapTypeHandler* zazSoapRegisterXInvalidSeqIndex();
zazSoapTypeHandler* zazSoapRegisterXInvalidDictIndex();
zazSoapTypeHandler* zazSoapRegisterXNegativeIndex();
zazSoapTypeHandler* zazSoapRegisterXNotInitialized();
zazSoapTypeHandler* zazSoapRegisterXRefCountable();
zazSoapTypeHandler* zazSoapRegisterXNativeException();
zazSoapTypeHandler* zazSoapRegisterXConnectionClosed();

// All of the above, containers first, then the exceptions in the order
// above. Idempotent; the SOAP codec runs it when it is first made.
void zazSoapRegisterRuntimeHandlers();
