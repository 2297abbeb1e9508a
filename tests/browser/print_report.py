#!/usr/bin/env python3
"""Measures a page laid out for print in headless Chromium, through its DevTools pipe.

    print_report.py CHROMIUM PROFILE PAGE_URL

Loads the page, emulates print media in a viewport as wide as A4's printable
width (210 mm less the page's 12 mm margins each side, at 96 px per inch) and
prints as JSON the page's scroll width, that width ("limit"), and the first
elements that reach beyond it. Printing a page of a thousand printed pages to
PDF takes minutes; laying it out for print takes seconds.
"""
import json
import os
import subprocess
import sys

A4_PRINTABLE_PX = round((210 - 2 * 12) / 25.4 * 96)

WIDE_ELEMENTS = """
(() => {
  const limit = %d;
  const wide = [];
  for (const e of document.querySelectorAll('body *')) {
    const r = e.getBoundingClientRect();
    if (r.right > limit + 0.5 && wide.length < 20) {
      wide.push(e.tagName + '.' + e.className + ' ' + Math.round(r.right) + ': ' +
                (e.textContent || '').slice(0, 60));
    }
  }
  return JSON.stringify({scrollWidth: document.documentElement.scrollWidth, wide: wide});
})()
""" % A4_PRINTABLE_PX


class DevTools:
    def __init__(self, chromium, profile):
        to_chromium_r, self.to_chromium = os.pipe()
        self.from_chromium, from_chromium_w = os.pipe()

        def fds():
            os.dup2(to_chromium_r, 3)
            os.dup2(from_chromium_w, 4)

        args = [chromium, '--headless', '--disable-gpu', '--no-first-run',
                '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--disable-extensions', '--hide-scrollbars',
                '--remote-debugging-pipe', '--user-data-dir=' + profile]
        if os.geteuid() == 0:
            args.append('--no-sandbox')  # Chromium will not start as root without it
        self.process = subprocess.Popen(args, preexec_fn=fds, pass_fds=(3, 4),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_chromium_r)
        os.close(from_chromium_w)
        self.next_id = 0
        self.buffer = b''

    def message(self):
        while b'\0' not in self.buffer:
            chunk = os.read(self.from_chromium, 1 << 20)
            if not chunk:
                raise RuntimeError('Chromium closed its DevTools pipe')
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b'\0', 1)
        return json.loads(text)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        command = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session:
            command['sessionId'] = session
        os.write(self.to_chromium, json.dumps(command).encode() + b'\0')
        while True:
            reply = self.message()
            if reply.get('id') == self.next_id:
                if 'error' in reply:
                    raise RuntimeError(method + ': ' + json.dumps(reply['error']))
                return reply['result']

    def close(self):
        try:
            self.call('Browser.close')
        except RuntimeError:
            pass
        self.process.wait(timeout=30)


def main():
    chromium, profile, url = sys.argv[1:4]
    tools = DevTools(chromium, profile)
    try:
        target = tools.call('Target.createTarget', {'url': 'about:blank'})['targetId']
        session = tools.call('Target.attachToTarget',
                             {'targetId': target, 'flatten': True})['sessionId']
        tools.call('Page.enable', session=session)
        tools.call('Page.navigate', {'url': url}, session=session)
        while True:
            event = tools.message()
            if event.get('method') == 'Page.loadEventFired':
                break
        tools.call('Emulation.setEmulatedMedia', {'media': 'print'}, session=session)
        tools.call('Emulation.setDeviceMetricsOverride',
                   {'width': A4_PRINTABLE_PX, 'height': 1100, 'deviceScaleFactor': 1,
                    'mobile': False}, session=session)
        measured = tools.call('Runtime.evaluate', {'expression': WIDE_ELEMENTS,
                                                   'returnByValue': True}, session=session)
        result = json.loads(measured['result']['value'])
        result['limit'] = A4_PRINTABLE_PX
        print(json.dumps(result))
    finally:
        tools.close()


if __name__ == '__main__':
    main()
