package com.qor.Implementation;

/** The peer classes that the natives make, each constructed from the native handle. */
public class cipjava {
    public static class booleanseq extends com.qor.cipjava.booleanseq {
        public booleanseq(long ptr) {
            super(ptr);
        }
    }

    public static class intseq extends com.qor.cipjava.intseq {
        public intseq(long ptr) {
            super(ptr);
        }
    }

    public static class realseq extends com.qor.cipjava.realseq {
        public realseq(long ptr) {
            super(ptr);
        }
    }

    public static class stringseq extends com.qor.cipjava.stringseq {
        public stringseq(long ptr) {
            super(ptr);
        }
    }

    public static class booleandict extends com.qor.cipjava.booleandict {
        public booleandict(long ptr) {
            super(ptr);
        }
    }

    public static class realdict extends com.qor.cipjava.realdict {
        public realdict(long ptr) {
            super(ptr);
        }
    }

    public static class intdict extends com.qor.cipjava.intdict {
        public intdict(long ptr) {
            super(ptr);
        }
    }

    public static class stringdict extends com.qor.cipjava.stringdict {
        public stringdict(long ptr) {
            super(ptr);
        }
    }

    public static class XException extends com.qor.cipjava.XException {
        public XException(long ptr) {
            super(ptr);
        }
    }

    public static class XArgs extends com.qor.cipjava.jxobject_i {
        public XArgs(long ptr) {
            super(ptr);
        }
    }

    public static class XFunc extends com.qor.cipjava.jxobject_i {
        public XFunc(long ptr) {
            super(ptr);
        }

        public native String getName();

        public native XArgs getArgs();
    }

    public static class XExternFunc extends com.qor.cipjava.XExternFunc {
        public XExternFunc(long ptr) {
            super(ptr);
        }
    }

    public static class XNull extends com.qor.cipjava.XNull {
        public XNull(long ptr) {
            super(ptr);
        }
    }

    public static class XTypeMismatch extends com.qor.cipjava.XTypeMismatch {
        public XTypeMismatch(long ptr) {
            super(ptr);
        }
    }

    public static class XInvalidArrayIndex extends com.qor.cipjava.XInvalidArrayIndex {
        public XInvalidArrayIndex(long ptr) {
            super(ptr);
        }
    }

    public static class XInvalidSeqIndex extends com.qor.cipjava.XInvalidSeqIndex {
        public XInvalidSeqIndex(long ptr) {
            super(ptr);
        }
    }

    public static class XInvalidDictIndex extends com.qor.cipjava.XInvalidDictIndex {
        public XInvalidDictIndex(long ptr) {
            super(ptr);
        }
    }

    public static class XInvalidDictKey extends com.qor.cipjava.XInvalidDictKey {
        public XInvalidDictKey(long ptr) {
            super(ptr);
        }
    }

    public static class XNegativeIndex extends com.qor.cipjava.XNegativeIndex {
        public XNegativeIndex(long ptr) {
            super(ptr);
        }
    }

    public static class XNotInitialized extends com.qor.cipjava.XNotInitialized {
        public XNotInitialized(long ptr) {
            super(ptr);
        }
    }

    public static class XRefCountable extends com.qor.cipjava.XRefCountable {
        public XRefCountable(long ptr) {
            super(ptr);
        }
    }

    public static class XNativeException extends com.qor.cipjava.XNativeException {
        public XNativeException(long ptr) {
            super(ptr);
        }
    }

    public static class XConnectionClosed extends com.qor.cipjava.XConnectionClosed {
        public XConnectionClosed(long ptr) {
            super(ptr);
        }
    }
}
