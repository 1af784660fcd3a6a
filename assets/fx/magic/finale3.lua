-- The finale's trail of water: while the pentagram flies home (dLocus, its
-- place each frame) it sheds sparks of water that drift, swirl down and fade.
gActive = 0
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(300)
SetTexture("images/journal/magic/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRotation(fRange(0, 6.2832)) * fRange(4, 36))
pVelocity:Init(f2dRotation(fRange(0, 6.2832)) * fRange(10, 50))
pColor:Init(Color(0.3, 0.6, 1, 1))
pScale:Init(fRange(0.3, 0.8))

pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 40)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 900, 0)))
Anim(fExpire(fLess(900, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(110, seconds * 1000)) end
end
