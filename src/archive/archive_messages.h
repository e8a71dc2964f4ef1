// String-table ids reported by the archive reader. The ids from 1135 on have no
// text: they record their exit code without writing a line.
#pragma once

enum ArchiveMessageId {
    kMsgUnexpectedEnd = 103,
    kMsgHeaderCorrupt = 104,
    kMsgEncryptedCrcFailed = 112,
    kMsgUnknownFormat = 120,
    kMsgArchiveHeaderCorrupt = 124,
    kMsgSubBlockHeaderCorrupt = 1135,
    kMsgSubBlockUnsupported = 1136,
    kMsgSubBlockCrcFailed = 1137,
};
