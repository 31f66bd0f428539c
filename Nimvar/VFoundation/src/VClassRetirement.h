#pragma once
// Class records that outlive a library shutdown. The registry's destruction
// keeps the records of classes whose instances still exist (statics of other
// libraries); their parents, the "VObject" record above all, must stay valid
// as long as they do, since the next start-up finds and uses them again.

// How many records the registry destructions kept that still exist.
int KeptAliveClassRecordCount();
// Frees the "VObject" record the last shutdown retired, unless kept records
// still lead up to it.
void ReleaseRetiredObjectRecord();
