// STUB: replaced by the library entry routine.
