# The GL functions the recorder wraps in test programs that link GLRecorder.cpp.
set(KEEL_RECORDED_GL_FUNCTIONS
  glActiveTexture glBindBuffer glBindFramebuffer glBindRenderbuffer glBindTexture glBlendColor glBlendEquation
  glBlendEquationSeparate glBlendFunc glBlendFuncSeparate glBufferData glBufferSubData glClear glClearColor
  glClearDepthf glClearStencil glColorMask glCompressedTexImage2D glCompressedTexSubImage2D glCullFace
  glDeleteBuffers glDepthFunc glDepthMask glDepthRangef glDisable glDisableVertexAttribArray glDrawArrays
  glDrawElements glEnable glEnableVertexAttribArray glFramebufferRenderbuffer glFramebufferTexture2D
  glGenerateMipmap glHint glLinkProgram glPixelStorei glRenderbufferStorage glScissor glStencilFunc
  glStencilFuncSeparate
  glStencilMask glStencilMaskSeparate glStencilOp glStencilOpSeparate glTexImage2D glTexParameteri glTexSubImage2D
  glUniform1f glUniform1fv glUniform1i glUniform1iv glUniform2fv glUniform2iv glUniform3fv glUniform3iv
  glUniform4fv glUniform4iv glUniformMatrix2fv glUniformMatrix3fv glUniformMatrix4fv glUseProgram
  glVertexAttribPointer glViewport)

# keel_record_gl(<target>): links the target so that those functions are recorded.
function(keel_record_gl target)
  foreach(function ${KEEL_RECORDED_GL_FUNCTIONS})
    target_link_options(${target} PRIVATE "LINKER:--wrap=${function}")
  endforeach()
endfunction()
