#!/usr/bin/python3
"""A small SOAP service made with spyne, which none of us wrote, so the
socket client is checked against someone else's reading of SOAP 1.1 and 1.2.

Serves the same service as SOAP 1.1 under /soap11 and as SOAP 1.2 under
/soap12 on 127.0.0.1, on a free port that it prints as its first line.
"""
import logging
import sys
from wsgiref.simple_server import WSGIRequestHandler, make_server

from spyne import Application, Integer, Iterable, ServiceBase, Unicode, rpc
from spyne.protocol.soap import Soap11, Soap12
from spyne.server.wsgi import WsgiApplication
from spyne.util.wsgi_wrapper import WsgiMounter

NAMESPACE = "http://tempuri.org/"


class GreetingService(ServiceBase):
    @rpc(Unicode, Integer, _returns=Unicode)
    def Greet(ctx, name, times):
        return " ".join(["你好 " + name] * (times or 1))

    @rpc(Integer, Integer, _returns=Integer)
    def Add(ctx, a, b):
        return a + b

    @rpc(Unicode, _returns=Iterable(Unicode))
    def Split(ctx, text):
        for word in text.split():
            yield word


def application(protocol):
    return WsgiApplication(Application([GreetingService], tns=NAMESPACE, in_protocol=protocol(),
                                       out_protocol=protocol()))


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def main():
    logging.basicConfig(level=logging.ERROR)
    mounter = WsgiMounter({"soap11": application(Soap11), "soap12": application(Soap12)})
    server = make_server("127.0.0.1", 0, mounter, handler_class=QuietHandler)
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
