// The browser host's own JavaScript, linked into the module: standard output and standard error
// as bytes, handed to Module.refolderOutput and Module.refolderErrors (the page's worker, or the
// test launcher) when they are there, whether standard output is a terminal, and a file's time
// set at any date.
mergeInto(LibraryManager.library, {
  RefolderSendOutput: function (fd, data, size) {
    const take = fd === 2 ? Module.refolderErrors : Module.refolderOutput;
    if (typeof take !== 'function') return 0;
    take(HEAPU8.slice(data, data + size));
    return 1;
  },
  RefolderSetFileTime__deps: ['$FS'],
  RefolderSetFileTime: function (fd, seconds) {
    const stream = FS.getStream(fd);
    if (!stream) return {{{ cDefine('EBADF') }}};
    try {
      FS.utime(stream.path, seconds * 1000, seconds * 1000);
    } catch (error) {
      return error.errno || {{{ cDefine('EIO') }}};
    }
    return 0;
  },
  RefolderOutputIsTerminal: function () {
    return Module.refolderOutputIsTerminal === true ? 1 : 0;
  },
});
