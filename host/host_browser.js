// The browser host's own JavaScript, linked into the module: standard output and standard error
// as bytes, handed to Module.refolderOutput and Module.refolderErrors (the page's worker, or the
// test launcher) when they are there, and whether standard output is a terminal.
mergeInto(LibraryManager.library, {
  RefolderSendOutput: function (fd, data, size) {
    const take = fd === 2 ? Module.refolderErrors : Module.refolderOutput;
    if (typeof take !== 'function') return 0;
    take(HEAPU8.slice(data, data + size));
    return 1;
  },
  RefolderOutputIsTerminal: function () {
    return Module.refolderOutputIsTerminal === true ? 1 : 0;
  },
});
