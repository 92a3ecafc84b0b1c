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

#include "basictk/life/zom_life.h"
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
// above. Idempotent: the row below runs it at every start.
void zazSoapRegisterRuntimeHandlers();

// The start-up row "soap handlers" over the base layer: the handlers above,
// before any message is read. The server types' layers sit on it.
extern const ZomLayer kZazSoapLayer;
